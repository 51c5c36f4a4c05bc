// Small owners of GDI objects and device contexts, so no pen, brush, font,
// bitmap or DC outlives its use.
#pragma once

#include <windows.h>

#include "adapters/win32/handles.h"

namespace lmf::win32 {

// Selects an object into a DC for one scope and puts the old one back, so the
// object is never deleted while still selected.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
  ~Selected() { SelectObject(dc_, old_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// A window's device context (the screen's for no window) for one scope,
// released by its destructor.
class WindowDc {
 public:
  explicit WindowDc(HWND wnd) : wnd_(wnd), dc_(GetDC(wnd)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(wnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND wnd_;
  HDC dc_;
};

}  // namespace lmf::win32
