// The bare program the host is measured against: a hidden window that answers
// messages, and (unless "--no-timer") the host's 50 ms timer that trims the
// working set. Nothing else: no GDI+, no controls, no tray icon.
//
// Built a second time as lmf_bare_required (LMF_BARE_REQUIRED), it also does
// what any host must have done before its message loop, whatever its own
// logic: a GDI+ session for the widgets, the common controls of version 6
// (its manifest) with a control of each class the options window uses, and
// an icon in the notification area. With "--widgets" it then does what a
// host does with its application folder, the plainest way: it lists the
// installed widgets (reading each FRIMLET.ini), reads the current theme and
// starts its photos (each DLL loaded, its InitPlugin called).
#include <windows.h>

#include <cstring>
#include <string>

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

#ifdef LMF_BARE_REQUIRED
using InitPluginFn = int(__stdcall*)(HWND, HWND, const char*, const char*, const char*, int, unsigned char, int, int,
                                     const char*);

void StartWidgets(HWND wnd) {
  char exe[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  const std::string dir(exe, std::strrchr(exe, '\\') + 1);
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((dir + "plugins\\*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || fd.cFileName[0] == '.') continue;
      const std::string ini = dir + "plugins\\" + fd.cFileName + "\\FRIMLET.ini";
      char value[512];
      for (const char* key : {"Name", "Author", "Notes", "Version", "dllName"})
        GetPrivateProfileStringA("Info", key, "", value, sizeof value, ini.c_str());
    } while (FindNextFileA(find, &fd));
    FindClose(find);
  }
  char theme[MAX_PATH] = "";
  GetPrivateProfileStringA("CONFIG", "curThemeName", "", theme, sizeof theme, (dir + "config.ini").c_str());
  const std::string themePath = dir + "Themes\\" + theme;
  const int photos = static_cast<int>(GetPrivateProfileIntA("Info", "NumberOfFrimlet", 0, themePath.c_str()));
  for (int i = 0; i < photos; ++i) {
    const std::string section = "frimlet-" + std::to_string(i);
    char ini[MAX_PATH] = "", dll[MAX_PATH] = "";
    GetPrivateProfileStringA(section.c_str(), "WidgetIniPath", "", ini, sizeof ini, themePath.c_str());
    GetPrivateProfileStringA(section.c_str(), "dllName", "", dll, sizeof dll, themePath.c_str());
    HMODULE module = LoadLibraryA((dir + "Res\\Dll\\" + dll).c_str());
    auto init = module ? reinterpret_cast<InitPluginFn>(GetProcAddress(module, "InitPlugin")) : nullptr;
    if (init) init(wnd, wnd, dir.c_str(), (dir + ini).c_str(), "", i, 0, 0, 0, theme);
  }
}
#endif

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = BareProc;
  wc.hInstance = instance;
  wc.lpszClassName = "LmfBareHost";
  RegisterClassA(&wc);
#ifdef LMF_BARE_REQUIRED
  // The window the probe waits for comes last, once everything has started;
  // the photos get one of their own as the host's window.
  wc.lpszClassName = "LmfBareStarting";
  RegisterClassA(&wc);
#endif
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
  if (std::strstr(cmdLine, "--widgets")) StartWidgets(wnd);
  CreateWindowExA(WS_EX_TOOLWINDOW, "LmfBareHost", "Bare", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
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
