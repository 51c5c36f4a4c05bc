// The registry on Win32.
#pragma once

#include <windows.h>

#include <string>

#include "platform/ports.h"

namespace lmf::win32 {

// Writes and deletes single values, opening the key anew for each call; deleting a value that is
// absent counts as success.
class Win32Registry : public Registry {
 public:
  bool SetString(RegRoot root, const std::string& key, const std::string& name, const std::string& data) override;
  bool DeleteValue(RegRoot root, const std::string& key, const std::string& name) override;
};

}  // namespace lmf::win32
