// Whether the photos must get out of the way of the program in front: a
// full-screen program (a game, a film, a presentation) or one the user named.
#pragma once

#include <string>
#include <vector>

#include "desktop/display_set.h"

namespace lmf {

inline constexpr const char* kTaskbarClass = "Shell_TrayWnd";
inline constexpr const char* kSecondaryTaskbarClass = "Shell_SecondaryTrayWnd";
inline constexpr const char* kDesktopWindowClass = "#32769";

// The window in front, as the adapter reads it after a foreground change.
struct FrontWindow {
  std::string className;
  ScreenRect rect;
  bool visible = false;
  bool minimised = false;
  // Maximised with a title bar: an ordinary window, even where it covers a
  // monitor that has no taskbar.
  bool maximised = false;
  bool titleBar = false;
  // The file name of the program that owns it ("game.exe"), path or not.
  std::string exePath;
  // One of the photos' own windows (or the host's).
  bool isPhoto = false;
};

// What the shell says of the user's state, where it answers; Wine's answer
// is a stub, so the rectangle test applies everywhere as well.
enum class ShellState { Unknown, Normal, FullScreen };

struct HideDecision {
  bool hide = false;
  // The monitor whose photos hide; -1 with `hide`: every photo.
  int monitor = -1;
};

// True when the window covers the whole of the monitor it is on (MonitorOf)
// and is neither the desktop, a shell window, a photo nor a maximised window
// with a title bar.
bool CoversItsMonitor(const FrontWindow& front, const std::vector<Monitor>& monitors, int* monitor);

// True when the program's file name is in `programs` (file names, or paths
// of which only the file name counts; blanks around them and letter case do
// not count).
bool ProgramListed(const std::string& exePath, const std::vector<std::string>& programs);

// Which photos hide while `front` is in front. A listed program hides every
// photo; a full-screen window (by its rectangle, or by the shell's word when
// `hideForFullScreen` is on) hides the photos of its monitor.
HideDecision PhotosToHide(const FrontWindow& front, const std::vector<Monitor>& monitors, ShellState shell,
                          bool hideForFullScreen, const std::vector<std::string>& programs);

}  // namespace lmf
