// Texts between the host and the system: error texts and wide strings.
#pragma once

#include <windows.h>

#include <string>

namespace lmf::win32 {

// The system's text for an error code, without the trailing line break.
std::string SystemErrorText(DWORD code);
// Text in the given code page as UTF-16, for the system's wide interfaces.
std::wstring Widen(const std::string& text, UINT codePage = CP_ACP);

}  // namespace lmf::win32
