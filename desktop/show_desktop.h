// Telling that the user just showed the desktop (Win+D, the taskbar's corner
// button), from the foreground change it causes and the shell's window tree.
//
// The desktop's icons live in a window of class SHELLDLL_DefView. Up to
// Windows 11 23H2 its parent is the top-level Progman, or a top-level WorkerW
// once the shell has split the desktop into layers; from 24H2 it stays in
// Progman, which also holds the wallpaper's WorkerW as a child. Showing the
// desktop raises the top-level window holding the icons above every normal
// window and gives it the foreground, so photos kept at the bottom would be
// covered until they are put back just above it.
#pragma once

#include <string>
#include <vector>

#include "desktop/display_set.h"
#include "platform/ports.h"

namespace lmf {

inline constexpr const char* kDesktopIconsClass = "SHELLDLL_DefView";
inline constexpr const char* kProgmanClass = "Progman";
inline constexpr const char* kWorkerWClass = "WorkerW";

// One window as the adapter saw it: top-level windows (parent 0) in z-order,
// topmost first, and the children of the shell's desktop windows.
struct TreeWindow {
  WindowHandle handle = 0;
  WindowHandle parent = 0;
  std::string className;
  bool visible = false;
  ScreenRect rect;
};

// The top-level window that holds the desktop's icons; 0 when the shell has
// none (Explorer not running, or a system without it).
WindowHandle DesktopIconsOwner(const std::vector<TreeWindow>& tree);

// True when the window that just took the foreground (or the top-level
// window it lies in) is the visible top-level window holding the desktop's
// icons. A plain click on the desktop answers true as well; putting the
// photos just above the desktop then changes nothing.
bool ShowedDesktop(const std::vector<TreeWindow>& tree, WindowHandle foreground);

}  // namespace lmf
