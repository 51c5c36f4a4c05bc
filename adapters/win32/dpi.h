// The DPI the layout numbers (given at 96) are scaled by.
#pragma once

#include <windows.h>

namespace lmf::win32 {

// The window's DPI (the system's, for no window or an older system); layout
// numbers are given at 96 and scaled by it.
int DpiOf(HWND wnd);

}  // namespace lmf::win32
