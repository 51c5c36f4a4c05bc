// Pages, folders and the association notice through the shell.
#pragma once

#include <windows.h>

#include <string>

#include "platform/ports.h"
#include "settings/UntPub.h"

namespace lmf::win32 {

class Win32Shell : public Shell {
 public:
  explicit Win32Shell(const AppValues& app) : app_(app) {}
  void NotifyAssociationsChanged() override;
  void OpenPage(const std::string& address) override;
  void OpenFolder(const std::string& path) override;

 private:
  const AppValues& app_;
};

}  // namespace lmf::win32
