// Functions of system DLLs loaded only when a rare task needs them.
#pragma once

#include <windows.h>

namespace lmf::win32 {

// A function of a system DLL that the host needs only for a rare task (file
// dialogs, data protection): the DLL is loaded from the system folder on
// first use and stays for the life of the process, so it costs nothing at
// start. Null when it cannot be had.
template <typename Fn>
Fn SystemFunction(const char* dll, const char* name) {
  HMODULE module = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER) module = LoadLibraryA(dll);  // an older system
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace lmf::win32
