// Popup menus on Win32.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/ports.h"

namespace lmf::win32 {

// Popup menus, every item owner-drawn by our painter and still carrying its
// caption as the item's string.
class Win32Menus : public Menus {
 public:
  int Popup(WindowHandle owner, const std::vector<MenuEntry>& entries, int x, int y) override;
};

}  // namespace lmf::win32
