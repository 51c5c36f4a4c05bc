// The bare program the host is measured against: a hidden window that answers
// messages, and (unless "--no-timer") the host's 50 ms timer that trims the
// working set. Nothing else: no GDI+, no controls, no tray icon.
//
// Built a second time as lmf_bare_required (LMF_BARE_REQUIRED), it also does
// what any host must have done before its message loop, whatever its own
// logic: a GDI+ session for the widgets, the common controls of version 6
// (its manifest) with a control of each class the options window uses, and
// an icon in the notification area.
#include <windows.h>

#include <cstring>

#ifdef LMF_BARE_REQUIRED
#include <commctrl.h>
#include <initializer_list>
#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>
#endif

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
#ifdef LMF_BARE_REQUIRED
  Gdiplus::GdiplusStartupInput gdiplusInput;
  ULONG_PTR gdiplusToken = 0;
  Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_HOTKEY_CLASS | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  HWND page = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD, 0, 0, 400, 300, wnd, nullptr, instance, nullptr);
  for (const char* cls : {TRACKBAR_CLASSA, HOTKEY_CLASSA, WC_BUTTONA, WC_EDITA, WC_LISTBOXA, WC_STATICA})
    CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, page, nullptr, instance, nullptr);
  NOTIFYICONDATAA tray{};
  tray.cbSize = sizeof tray;
  tray.hWnd = wnd;
  tray.uID = 1;
  tray.uFlags = NIF_ICON | NIF_TIP;
  tray.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  std::strcpy(tray.szTip, "Bare");
  Shell_NotifyIconA(NIM_ADD, &tray);
#endif
  if (!std::strstr(cmdLine, "--no-timer")) SetTimer(wnd, 1, 50, nullptr);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
#ifdef LMF_BARE_REQUIRED
  Shell_NotifyIconA(NIM_DELETE, &tray);
  Gdiplus::GdiplusShutdown(gdiplusToken);
#endif
  return 0;
}
