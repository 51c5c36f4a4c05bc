// The message boxes on Win32.
#pragma once

#include <windows.h>

#include <string>

#include "platform/ports.h"
#include "settings/UntPub.h"

namespace lmf::win32 {

// Boxes are owned by the application's hidden window or the main window,
// whichever exists at the time.
class Win32Prompts : public Prompts {
 public:
  explicit Win32Prompts(const AppValues& app) : app_(app) {}
  int Show(BoxOwner owner, const std::string& text, const std::string& caption, unsigned flags) override;

 private:
  const AppValues& app_;
};

}  // namespace lmf::win32
