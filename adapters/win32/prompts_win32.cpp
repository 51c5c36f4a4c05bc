/*
 * Shows a message box owned by the main or the application window and returns its result, keeping
 * a HostModalLoop alive until it closes.
 */
#include "adapters/win32/prompts_win32.h"
#include "adapters/win32/windows_win32.h"

namespace lmf::win32 {

int Win32Prompts::Show(BoxOwner owner, const std::string& text, const std::string& caption,
                             unsigned flags) {
  HWND wnd = reinterpret_cast<HWND>(owner == BoxOwner::MainWindow ? app_.MainWindowHandle : app_.AppWindowHandle);
  HostModalLoop modal;
  return MessageBoxA(wnd, text.c_str(), caption.c_str(), flags);
}

}  // namespace lmf::win32
