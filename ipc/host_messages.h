// The messages through which the shell, a second copy of the program, the
// photos and other programs reach the running host's main window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ports.h"

namespace lmf {

struct AppValues;
struct PluginLists;
struct Settings;
class PhotoDesk;
class RunningPhotos;
class ThemeFile;

// The value between the first `openTag` and the first `closeTag` after it;
// "" when either is missing. Tags match case-sensitively; the value is
// returned as it stands, blanks included.
std::string ExtractTagValue(const std::string& text, const std::string& openTag, const std::string& closeTag);

// WM_COPYDATA's text: up to the first zero byte, never more than `cbData`
// bytes, whatever the sender claims to have put there.
std::string CopyDataText(const char* data, std::size_t cbData);

// A payload with "<hd>" anywhere in it asks for a download; any other payload
// is an install notice naming a file.
bool IsDownloadRequest(const std::string& text);

// The download request of a payload. Throws std::runtime_error naming the
// "<hd>" value when it is not an integer; a missing or odd "<callbackflag>"
// gives 0.
DownloadRequest ParseDownloadRequest(const std::string& text);

// The main window's messages, one handler each (the Win32 window's message
// map says which message goes where). Errors of a save propagate to the
// top-level handler.
class HostMessages {
 public:
  HostMessages(const Ports& ports, AppValues& app, Settings& cfg, PluginLists& installed, RunningPhotos& photos,
               ThemeFile& themeFile, PhotoDesk& desk)
      : ports_(ports), app_(app), cfg_(cfg), installed_(installed), photos_(photos), themeFile_(themeFile),
        desk_(desk) {}
  HostMessages(const HostMessages&) = delete;
  HostMessages& operator=(const HostMessages&) = delete;

  // Whether `msg` is the registered "TaskbarCreated"; nothing is before it is
  // registered.
  bool IsTaskbarCreated(unsigned msg) const;
  // The shell's taskbar came back: the host saves and ends.
  void TaskbarCreated();
  // Log-off or shutdown (WM_QUERYENDSESSION): the host never vetoes it; the
  // photos end with the process. The answer is 1.
  std::intptr_t QueryEndSession();
  // The host messages WM_HOST_* of the photos and other programs; false for a
  // number that is none of them.
  bool HostMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
  // Carries out the close requests that waited for their photo's code to
  // return, as far as no photo's code is on the stack now. The main window's
  // timer calls it too, for requests that came inside a photo's modal loop.
  void RunPendingCloses();
  // WM_ACTIVATEAPP: losing the activation puts the main window on top of its
  // own windows; the message then goes on to the default handling.
  void ActivateApp(bool active);
  // WM_COPYDATA: starts a download or takes an install notice.
  void HostCopyData(const char* data, std::size_t cbData);

 private:
  void SaveAndHide();
  void CloseRequest(std::uintptr_t wParam, std::intptr_t lParam);
  void RefreshWidgets();

  const Ports& ports_;
  AppValues& app_;
  Settings& cfg_;
  PluginLists& installed_;
  RunningPhotos& photos_;
  ThemeFile& themeFile_;
  PhotoDesk& desk_;
};

// The wParam of the WM_HOST_CLOSEPHOTO the host posts itself when a close
// request has to wait: it names no photo, so it only wakes the waiting ones.
inline constexpr std::uintptr_t kWakePendingCloses = 0;
// WM_SHOWWINDOW with its status (lParam): false when the system's default
// handling takes it, which only a closing parent's request gets.
inline constexpr int kShowParentClosing = 1;  // SW_PARENTCLOSING
bool ShowWindowRequest(bool show, int status);

}  // namespace lmf
