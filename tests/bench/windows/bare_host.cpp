// The bare program the host is measured against: a hidden window that answers
// messages, and (unless "--no-timer") the host's 50 ms timer that trims the
// working set. Nothing else: no GDI+, no controls, no tray icon.
#include <windows.h>

#include <cstring>

namespace {

LRESULT CALLBACK BareProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER) {
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
    return 0;
  }
  if (msg == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = BareProc;
  wc.hInstance = instance;
  wc.lpszClassName = "LmfBareHost";
  RegisterClassA(&wc);
  HWND wnd = CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "Bare", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             instance, nullptr);
  if (!wnd) return 1;
  if (!std::strstr(cmdLine, "--no-timer")) SetTimer(wnd, 1, 50, nullptr);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}
