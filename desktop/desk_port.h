// What the photo desk asks of the system: the monitors, the photos' windows
// and the window in front. The Win32 adapter implements it; the native tests
// fake it. Nothing here ever activates a window.
#pragma once

#include <vector>

#include "desktop/display_set.h"
#include "desktop/full_screen.h"
#include "desktop/layouts_file.h"
#include "desktop/show_desktop.h"
#include "platform/ports.h"

namespace lmf {

class DeskWindows {
 public:
  virtual ~DeskWindows() = default;
  // Every monitor with its rectangle, work area and DPI.
  virtual std::vector<Monitor> Monitors() = 0;
  // False when `wnd` is no window (any more).
  virtual bool WindowRect(WindowHandle wnd, ScreenRect& rect) = 0;
  virtual bool IsVisible(WindowHandle wnd) = 0;
  // Moves and sizes the window; its place among the others stays.
  virtual void Place(WindowHandle wnd, const ScreenRect& rect) = 0;
  // OnDesktop: below every normal window; AlwaysOnTop: above them all;
  // AsWidgetSets: out of the topmost band again, where it is otherwise.
  virtual void SetLevel(WindowHandle wnd, PositionMode mode) = 0;
  // To the top of the normal windows: just above the desktop while the user
  // shows it.
  virtual void RaiseNormal(WindowHandle wnd) = 0;
  // Hides the window, or shows it again without activating it.
  virtual void SetHidden(WindowHandle wnd, bool hidden) = 0;
  // The top-level windows in z-order with the desktop shell's children.
  virtual std::vector<TreeWindow> ShellTree() = 0;
  // The window in front as the full-screen rule reads it (isPhoto is the
  // desk's to fill in).
  virtual FrontWindow Front(WindowHandle wnd) = 0;
  virtual ShellState UserState() = 0;
};

}  // namespace lmf
