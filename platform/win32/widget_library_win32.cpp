/*
 * Loads and frees widget DLLs by handle, while Init and Call run no widget code and answer Missing
 * for any module.
 */
#include "platform/win32/win32_ports.h"

namespace lmf::win32 {

ModuleHandle Win32WidgetLibraries::Load(const std::string& dllPath) {
  // A failed load comes back as a zero handle.
  return reinterpret_cast<ModuleHandle>(LoadLibraryA(dllPath.c_str()));
}

void Win32WidgetLibraries::Free(ModuleHandle module) { FreeLibrary(reinterpret_cast<HMODULE>(module)); }

CallResult Win32WidgetLibraries::Init(ModuleHandle, const InitArgs&) { return {CallResult::Missing, 0, {}}; }

CallResult Win32WidgetLibraries::Call(ModuleHandle, Export, std::int32_t, std::int32_t) {
  return {CallResult::Missing, 0, {}};
}

}  // namespace lmf::win32
