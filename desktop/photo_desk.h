// The photo desk: keeps every photo whose windows the host knows where it
// belongs. It restores each display set's arrangement, records it, holds each
// photo at its level (as the widget sets it, on the desktop, always on top),
// puts photos kept on the desktop back after Show desktop, and hides the
// photos under a full-screen program or one the user listed. The Win32
// adapter reports the events (display changes once settled, foreground
// changes, a photo's window at rest after a move); the decisions are the
// portable functions of this folder.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "desktop/desk_port.h"
#include "desktop/layouts_file.h"
#include "settings/UntPub.h"

namespace lmf {

class RunningPhotos;
struct TPluginDllInfo;

// "a.exe; b.exe" -> {"a.exe", "b.exe"}: the program list as config.ini keeps it.
std::vector<std::string> SplitProgramList(const std::string& text);

class PhotoDesk {
 public:
  PhotoDesk(const Ports& ports, const AppValues& app, const Settings& cfg, RunningPhotos& photos);
  PhotoDesk(const PhotoDesk&) = delete;
  PhotoDesk& operator=(const PhotoDesk&) = delete;

  // Without windows (before the adapter is there, or in a test without it)
  // the desk only keeps the layouts file.
  void SetWindows(DeskWindows* windows) { windows_ = windows; }

  // The photos of `theme` have started: its layouts file is read, and each
  // photo goes to its place for the current displays and takes its level.
  void PhotosStarted(const std::string& theme);
  // Records where each known photo stands in the current display set and
  // writes the layouts file of `theme` when that changed anything. A theme
  // other than the one open starts without layouts (a new theme).
  void Record(const std::string& theme);
  // Photo `index` was removed: the layouts follow the theme's renumbering.
  void PhotoRemoved(int index);

  PositionMode Mode(int photo) const { return layouts_.Mode(photo); }
  // Kept in the layouts file and applied at once.
  void SetMode(int photo, PositionMode mode);

  // The displays changed and have settled: each photo goes back to its place
  // in this set's arrangement, or, with none recorded, into a work area.
  void DisplaysSettled();
  // A photo's window came to rest after a move.
  void PhotoMoved();
  // Another window is in front: after Show desktop the photos kept on the
  // desktop come back above it; photos hide under a full-screen program or
  // a listed one, and come back when it goes.
  void ForegroundChanged(WindowHandle front);
  // The settings changed (hiding for full-screen programs, the list).
  void SettingsChanged();
  // The show case ended: each photo back at its own level.
  void RestoreLevels();

  bool IsPhotoWindow(WindowHandle wnd) const;
  // Every known window of every running photo.
  std::vector<WindowHandle> PhotoWindows() const;
  const Layouts& layouts() const { return layouts_; }
  // The photos the desk hides now.
  bool Hidden(WindowHandle wnd) const { return hidden_.count(wnd) != 0; }

 private:
  // A photo's main window and where it stands; false when it has none.
  bool PlaceOf(const TPluginDllInfo& photo, WindowHandle& wnd, ScreenRect& rect) const;
  void Arrange();
  void ApplyLevel(int photo, bool leavingTopmost);
  void UpdateHiding();
  void Save();

  const Ports& ports_;
  const AppValues& app_;
  const Settings& cfg_;
  RunningPhotos& photos_;
  DeskWindows* windows_ = nullptr;
  std::string theme_;
  Layouts layouts_;
  std::set<WindowHandle> hidden_;
  WindowHandle front_ = 0;
};

}  // namespace lmf
