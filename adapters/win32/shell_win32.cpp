#include "adapters/win32/shell_win32.h"

#include <shellapi.h>
#include <shlobj.h>

namespace lmf::win32 {

void Win32Shell::NotifyAssociationsChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

void Win32Shell::OpenPage(const std::string& address) {
  // The browser reports its own failures; the host has nothing to add.
  ShellExecuteA(reinterpret_cast<HWND>(app_.AppWindowHandle), "open", address.c_str(), nullptr, nullptr,
                SW_SHOWNORMAL);
}

void Win32Shell::OpenFolder(const std::string& path) {
  ShellExecuteA(reinterpret_cast<HWND>(app_.MainWindowHandle), "open", path.c_str(), nullptr, nullptr, SW_SHOW);
}

}  // namespace lmf::win32
