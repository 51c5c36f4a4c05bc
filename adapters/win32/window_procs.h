// What every window procedure of ours shares: its object bound on WM_NCCREATE,
// the hidden windows, the focus cues, and the trace of what it swallows.
#pragma once

#include <windows.h>

namespace lmf::win32 {

// The object a window was created for: stored on WM_NCCREATE, read after.
template <class T>
T* WindowObject(HWND wnd, UINT msg, LPARAM lParam) {
  if (msg == WM_NCCREATE)
    SetWindowLongPtrA(wnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
  return reinterpret_cast<T*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
}

// A hidden top-level tool window of the class (registered on first use)
// whose creation parameter is `self`. Never shown; it only takes messages.
HWND CreateHiddenWindow(const char* className, WNDPROC proc, void* self);

// The focus is always shown: clears the "hide focus" UI state of the
// top-level window `top` and its controls, which a window opened with the
// mouse may start with (no focus rectangle on its buttons until a key is
// pressed).
inline void ShowFocusCues(HWND top) {
  if (SendMessageA(top, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS)
    SendMessageA(top, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

// Inside a catch block of a window procedure, which nothing may leave: the
// handlers report their own errors, and a debugger hears what was dropped.
void TraceSwallowed(const char* where);

}  // namespace lmf::win32
