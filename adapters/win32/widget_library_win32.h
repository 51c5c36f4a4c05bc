// Widget libraries and the crash notes on Win32.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/ports.h"

namespace lmf::win32 {

class Win32WidgetLibraries : public WidgetLibraries {
 public:
  ModuleHandle Load(const std::string& dllPath) override;
  CallResult Free(ModuleHandle module) override;
  CallResult Init(ModuleHandle module, const InitArgs& args) override;
  CallResult Call(ModuleHandle module, Export e, std::int32_t pluginId, std::int32_t arg) override;
};

// The crash notes live with the fault guard (fault_guard.cpp), whose
// handlers write them.
class Win32CrashNotes : public CrashNotes {
 public:
  void Arm(const std::string& path, const std::string& lines) override;
  void CallStarts(const std::string& lines) override;
  void CallEnded() override;
};

}  // namespace lmf::win32
