/*
 * Asks user32 for a window's DPI through a run-time lookup, since older systems lack the export.
 */
#include "adapters/win32/dpi.h"

#include "adapters/win32/gdi.h"

namespace lmf::win32 {

int DpiOf(HWND wnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (getDpi && wnd) {
    if (UINT dpi = getDpi(wnd)) return static_cast<int>(dpi);
  }
  // Also reached when the call gives 0, as for an invalid handle.
  WindowDc screen(nullptr);
  const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

}  // namespace lmf::win32
