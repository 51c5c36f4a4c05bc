// The running photos: their records in theme order (a record's position is
// the photo's number everywhere), each holding its loaded widget DLL, and
// every operation on them: start all, add, remove, renumber, fade out, stop
// all, tell them of the show case or the tray click, and note a fault caught
// in a call. The photo list's lines and tool tips follow the list, and the
// close requests that had to wait for a photo's own code to return wait here.
//
// Each operation calls into widgets, and a widget call may let messages run
// (a box of its own, the host's boxes): a close request handled there can
// remove or renumber photos under the operation. So operations hold on to
// records, never to positions, and look a record's position up again after
// every call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/UntPub.h"
#include "widgets/plugin_info.h"
#include "widgets/theme_file.h"

namespace lmf {

// Told after every change of the running list. The main form implements it
// and refills the options window's photo list; the lower layers know only
// this interface.
class RunningListView {
 public:
  virtual ~RunningListView() = default;
  virtual void RunningListChanged() = 0;
  // A running photo's fault count changed: the lines' tool tips follow.
  virtual void PhotoTipsChanged() {}
};

class RunningPhotos {
 public:
  using Records = std::vector<std::unique_ptr<TPluginDllInfo>>;

  // Uses the widget libraries, files (a photo's description must still be
  // there), prompts, the trace sink and message pump of the process, the
  // system (the host token) and the crash notes of the ports, and the theme
  // file for every write the list's changes need.
  RunningPhotos(const Ports& ports, const AppValues& app, ThemeFile& themeFile)
      : ports_(ports), app_(app), themeFile_(themeFile) {}
  RunningPhotos(const RunningPhotos&) = delete;
  RunningPhotos& operator=(const RunningPhotos&) = delete;

  // The records, in theme order.
  Records& List() { return list_; }
  const Records& List() const { return list_; }
  std::size_t Count() const { return list_.size(); }
  // The photo's position now; -1 when it is gone.
  int PositionOf(const TPluginDllInfo* photo) const;
  const Ports& ports() const { return ports_; }
  const AppValues& app() const { return app_; }
  ThemeFile& themeFile() const { return themeFile_; }

  // The records of a theme just read, none started; the old ones go (stopped
  // before: a record that still holds its DLL frees it).
  void Replace(Records photos);

  // Starts every photo of the list, each with the position it has by then;
  // one that cannot start keeps none of the others from starting. `leftOut`
  // (when not null) is not started, and `before` runs before each start.
  void StartAll(const TPluginDllInfo* leftOut = nullptr,
                const std::function<void(const TPluginDllInfo&)>& before = nullptr);
  // Appends a photo of the widget `source` describes at (left, top), starts
  // it as new and writes the theme's header.
  void Add(const WidgetDescription& source, int left, int top);
  // Stops photo `index` for good (ExitPlugin, its DLL freed), rewrites the
  // theme for its removal and tells the others their numbers. A fault of a
  // photo told its number goes on to the caller, after the list has changed.
  void Remove(int index);
  // Tells every photo its position (ChangePluginListNum), so that each writes
  // its section under it. Every photo is told even when one faults; the
  // first fault is passed on afterwards.
  void Renumber();
  // AlphaOutPlugin in steps up to 255, as at Exit.
  void FadeOut();
  // Every photo faded out at once (before a theme closes).
  void FadeOutNow();
  // ExitPlugin and the DLL freed for each photo; the list is emptied.
  void StopAll();
  void Activate();
  void Deactivate();

  // The calls of the widget contract for one photo, with the host's reaction
  // to a missing export, a failure result or a fault (plugin_calls.cpp).
  // Loads the DLL and calls InitPlugin; the result becomes PluginID.
  void Start(TPluginDllInfo& photo, int index, bool isNew, int left, int top);
  // Starts a stopped photo of the list again, as a theme's photos start.
  void StartAgain(TPluginDllInfo& photo);
  void Exit(TPluginDllInfo& photo, bool removing);
  void Configure(TPluginDllInfo& photo);
  // Throws WidgetFault for a fault inside the call.
  void ShowCase(TPluginDllInfo& photo, bool showCase);
  // Throws WidgetFault for a fault inside the call.
  void AlphaOut(TPluginDllInfo& photo, int level);
  // Throws WidgetFault for a fault inside the call.
  void TellNumber(TPluginDllInfo& photo, int newIndex);
  void TellActive(TPluginDllInfo& photo);
  void TellInactive(TPluginDllInfo& photo);
  // The 32 lower-case hex digits a widget receives in InitPlugin.
  std::string HostToken() const;

  // Counts a fault caught in a call of `photo`, and shows it in its tool tip.
  void NoteFault(TPluginDllInfo& photo, Export e, const CallResult& r);

  // The photo list: line i is photo i's Name, its tool tip photo i's faults.
  const std::vector<std::string>& Rows() const { return rows_; }
  const std::vector<std::string>& Tips() const { return tips_; }
  void SetView(RunningListView* view) { view_ = view; }
  // Told the position of every photo removed, once it is off the list (what
  // the host keeps by photo number follows the theme's renumbering).
  void SetRemovedHandler(std::function<void(int)> handler) { onRemoved_ = std::move(handler); }
  RunningListView* View() const { return view_; }
  // Follows every change of the list: the rows take the photos' names, the
  // view (when there is one) shows them, and a close waiting for a photo
  // that went another way is dropped.
  void Changed();

  // Close requests that came while a photo's own code was on the stack: each
  // photo waits once, bound to its record and not to its number.
  bool WaitingToClose(const TPluginDllInfo* photo) const;
  void WaitToClose(const TPluginDllInfo* photo);
  void StopWaiting(const TPluginDllInfo* photo);
  bool AnyWaitingToClose() const { return !waiting_.empty(); }
  // The first photo still waiting, taken off the waiting list; nullptr when none.
  const TPluginDllInfo* TakeWaitingClose();

  // Names the step and the error of the catch block it is called in for a debugger.
  void TraceIgnored(const char* step) const;

 private:
  std::vector<TPluginDllInfo*> Snapshot() const;
  // After a start: the photo's windows, from GetPluginWindow or else those
  // that were not among `before`.
  void LearnWindows(TPluginDllInfo& photo, const std::vector<WindowHandle>& before);
  CallResult Call(TPluginDllInfo& photo, Export e, std::int32_t arg = 0);
  void StopForRemoval(TPluginDllInfo& photo);
  // Frees the photo's DLL; throws WidgetFault for a fault in its shut-down code.
  static void FreeLibrary(TPluginDllInfo& photo);
  void FillTips();

  const Ports& ports_;
  const AppValues& app_;
  ThemeFile& themeFile_;
  Records list_;
  std::vector<std::string> rows_, tips_;
  RunningListView* view_ = nullptr;
  std::function<void(int)> onRemoved_;
  std::vector<const TPluginDllInfo*> waiting_;
};

// The tool tip of a photo's line: "3 faults since start; last: access
// violation in ConfigPlugin"; "" for a photo without faults.
std::string PhotoFaultTip(const TPluginDllInfo& photo);

// The position a photo's request names (wParam - 100), or -1 when it names none.
int RequestedPosition(const RunningPhotos& photos, std::uintptr_t wParam);
// WM_HOST_CLOSEPHOTO carried out: the asking photo is removed as Delete does.
void ClosePhoto(RunningPhotos& photos, std::uintptr_t wParam);
// WM_HOST_CLONEPHOTO: a new photo of the asking photo's widget, beside the
// place the asking one saved.
void ClonePhoto(RunningPhotos& photos, ThemeFile& themeFile, std::uintptr_t wParam);

}  // namespace lmf
