/*
 * Leaves the registry untouched: both methods ignore their arguments and report failure with
 * false.
 */
#include "platform/win32/win32_ports.h"

namespace lmf::win32 {

bool Win32Registry::SetString(RegRoot, const std::string&, const std::string&, const std::string&) { return false; }
bool Win32Registry::DeleteValue(RegRoot, const std::string&, const std::string&) { return false; }

}  // namespace lmf::win32
