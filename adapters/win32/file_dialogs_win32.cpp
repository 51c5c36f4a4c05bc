/*
 * Shows the system's open and save dialogs through one shared routine, which both methods call
 * with only the save flag differing. It turns the options into an OPENFILENAMEA, runs the dialog
 * modally and hands back the chosen path.
 */
#include "adapters/win32/file_dialogs_win32.h"
#include "adapters/win32/windows_win32.h"

#include <commdlg.h>

#include <vector>

#include "adapters/win32/system_function.h"

namespace lmf::win32 {

namespace {

bool RunFileDialog(const AppValues& app, const FileDialogOptions& options, std::string& path, bool save) {
  // "Description|*.ext" becomes the double-NUL-ended list the dialog takes.
  std::string filter = options.filter;
  // With "Text|*.txt" the bar becomes a NUL, splitting label from pattern; the two NULs appended
  // below end the pattern and the list.
  for (char& c : filter)
    if (c == '|') c = '\0';
  filter.append(2, '\0');
  std::vector<char> file(32768, '\0');
  // Copies at most 32767 characters, so a longer name is cut and the last NUL stays.
  options.fileName.copy(file.data(), file.size() - 1);

  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = reinterpret_cast<HWND>(app.MainWindowHandle ? app.MainWindowHandle : app.AppWindowHandle);
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = options.folder.empty() ? nullptr : options.folder.c_str();
  ofn.lpstrTitle = options.title.c_str();
  ofn.lpstrDefExt = options.defaultExt.empty() ? nullptr : options.defaultExt.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  // comdlg32 (and the printer support it brings) is loaded on first use.
  static const auto open = SystemFunction<decltype(&GetOpenFileNameA)>("comdlg32.dll", "GetOpenFileNameA");
  static const auto saveAs = SystemFunction<decltype(&GetSaveFileNameA)>("comdlg32.dll", "GetSaveFileNameA");
  const auto show = save ? saveAs : open;
  HostModalLoop modal;
  // Cancelling, a dialog error and a missing function all give false and leave path untouched.
  if (!show || !show(&ofn)) return false;
  path = file.data();
  return true;
}

}  // namespace

bool Win32Dialogs::OpenFile(const FileDialogOptions& options, std::string& path) {
  return RunFileDialog(app_, options, path, false);
}

bool Win32Dialogs::SaveFile(const FileDialogOptions& options, std::string& path) {
  return RunFileDialog(app_, options, path, true);
}

}  // namespace lmf::win32
