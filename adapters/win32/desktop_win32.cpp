// Foreground, cursor and window style: what the tray menu and the show case
// ask of the desktop.
#include "adapters/win32/window_procs.h"
#include "adapters/win32/windows_win32.h"

namespace lmf::win32 {

// The window is created without being shown, and `self` reaches `proc` as lpCreateParams of the
// creation messages, before this function returns. A class name keeps the procedure it was first
// registered with, so a later call with another `proc` still gets the first.
HWND CreateHiddenWindow(const char* className, WNDPROC proc, void* self) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.lpszClassName = className;
  RegisterClassA(&wc);  // fails harmlessly once registered
  return CreateWindowExA(WS_EX_TOOLWINDOW, className, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, self);
}

void Win32Windows::SetForeground(WindowHandle wnd) {
  if (wnd) SetForegroundWindow(reinterpret_cast<HWND>(wnd));
}

bool Win32Windows::CursorPos(int& x, int& y) {
  POINT pt{};
  if (!GetCursorPos(&pt)) return false;
  x = pt.x;
  y = pt.y;
  return true;
}

void Win32Windows::SetToolWindowStyle(WindowHandle wnd) {
  // Replaces the whole extended style, so other extended bits the window had are dropped.
  if (wnd) SetWindowLongPtrA(reinterpret_cast<HWND>(wnd), GWL_EXSTYLE, WS_EX_TOOLWINDOW);
}

namespace {

BOOL CALLBACK AddWindow(HWND wnd, LPARAM list) {
  reinterpret_cast<std::vector<WindowHandle>*>(list)->push_back(reinterpret_cast<WindowHandle>(wnd));
  return TRUE;
}

}  // namespace

// Lists the calling thread's windows only, hidden ones included.
std::vector<WindowHandle> Win32Windows::ThreadTopLevelWindows() {
  std::vector<WindowHandle> found;
  EnumThreadWindows(GetCurrentThreadId(), AddWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace lmf::win32
