// The dialogs port on Win32; the new-theme dialog's window is in new_theme_win32.cpp.
#pragma once

#include <windows.h>

#include <string>

#include "platform/ports.h"
#include "settings/UntPub.h"

namespace lmf::win32 {

// The common file dialogs and the new-theme dialog.
class Win32Dialogs : public Dialogs {
 public:
  explicit Win32Dialogs(const AppValues& app) : app_(app) {}
  bool OpenFile(const FileDialogOptions& options, std::string& path) override;
  bool SaveFile(const FileDialogOptions& options, std::string& path) override;
  int ShowNewTheme(NewThemeForm& form) override;

 private:
  const AppValues& app_;
};

}  // namespace lmf::win32
