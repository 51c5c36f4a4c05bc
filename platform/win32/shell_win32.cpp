/*
 * Does nothing: both methods have empty bodies and ignore any argument.
 */
#include "platform/win32/win32_ports.h"

namespace lmf::win32 {

void Win32Shell::NotifyAssociationsChanged() {}
void Win32Shell::OpenPage(const std::string&) {}

}  // namespace lmf::win32
