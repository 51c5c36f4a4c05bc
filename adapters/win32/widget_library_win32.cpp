// Widget DLLs: loading, freeing, and calling the eight exports under a fault
// guard. Every call looks its export up again by its exact name: widgets are
// promised that the host keeps nothing of theirs but the module handle.
#include "adapters/win32/widget_library_win32.h"

#include "adapters/win32/fault_guard.h"
#include "widgets/plugin_calls.h"

namespace lmf::win32 {

namespace {

// The exports as the widget SDK declares them. A Boolean is one byte in a
// 32-bit slot; passing an int 0 or 1 fills the whole slot, and the widget
// reads the low byte.
using InitPluginFn = int(__stdcall*)(HWND appHandle, HWND hostWnd, const char* appPath, const char* iniPath,
                                     const char* token, int index, int isNew, int left, int top,
                                     const char* themeName);
using IdBoolFn = void(__stdcall*)(int pluginId, int flag);
using IdFn = int(__stdcall*)(int pluginId);
using IdIntResultFn = int(__stdcall*)(int pluginId, int value);
using IdIntFn = void(__stdcall*)(int pluginId, int value);
using NoArgFn = void(__stdcall*)();
using IdWindowFn = HWND(__stdcall*)(int pluginId);

struct LibraryCall {
  HMODULE module;
  HMODULE loaded;
  const char* path;
};

struct ExportCall {
  HMODULE module;
  Export e;
  const InitArgs* init;
  int pluginId;
  int arg;
  bool found;
  int result;
};

void DoLoad(void* context) {
  auto* c = static_cast<LibraryCall*>(context);
  c->loaded = LoadLibraryA(c->path);
}

void DoFree(void* context) {
  auto* c = static_cast<LibraryCall*>(context);
  FreeLibrary(c->module);
}

// Lookup and call both run under the guard: a widget whose export table is
// damaged faults in GetProcAddress.
void DoCall(void* context) {
  auto* c = static_cast<ExportCall*>(context);
  FARPROC proc = GetProcAddress(c->module, ExportName(c->e));
  c->found = proc != nullptr;
  if (!proc) return;
  switch (c->e) {
    case Export::InitPlugin: {
      const InitArgs& a = *c->init;
      c->result = reinterpret_cast<InitPluginFn>(proc)(
          reinterpret_cast<HWND>(a.appHandle), reinterpret_cast<HWND>(a.hostWnd), a.appPath.c_str(),
          a.iniPath.c_str(), a.token.c_str(), a.index, a.isNew ? 1 : 0, a.left, a.top, a.themeName.c_str());
      break;
    }
    case Export::ExitPlugin:
      reinterpret_cast<IdBoolFn>(proc)(c->pluginId, c->arg ? 1 : 0);
      break;
    case Export::ConfigPlugin:
      c->result = reinterpret_cast<IdFn>(proc)(c->pluginId);
      break;
    case Export::MaskPlugin:
      c->result = reinterpret_cast<IdIntResultFn>(proc)(c->pluginId, c->arg ? 1 : 0);
      break;
    case Export::AlphaOutPlugin:
      c->result = reinterpret_cast<IdIntResultFn>(proc)(c->pluginId, c->arg);
      break;
    case Export::ChangePluginListNum:
      reinterpret_cast<IdIntFn>(proc)(c->pluginId, c->arg);
      break;
    case Export::SetPluginAppActive:
    case Export::SetPluginAppDeActive:
      reinterpret_cast<NoArgFn>(proc)();
      break;
    case Export::GetPluginWindow:
      // A window handle's significant bits fit 32 bits on every Windows.
      c->result = HandleToLong(reinterpret_cast<IdWindowFn>(proc)(c->pluginId));
      break;
  }
}

CallResult Run(ExportCall& call) {
  std::string fault, kind;
  if (!GuardedCall(DoCall, &call, fault, GuardMode::Redirect, &kind)) return {CallResult::Fault, 0, fault, kind};
  if (!call.found) return {CallResult::Missing, 0, {}, {}};
  return {CallResult::Ok, call.result, {}};
}

}  // namespace

ModuleHandle Win32WidgetLibraries::Load(const std::string& dllPath) {
  LibraryCall call{nullptr, nullptr, dllPath.c_str()};
  std::string fault;
  // A widget whose start-up code faults is a widget that failed to load.
  if (!GuardedCall(DoLoad, &call, fault, GuardMode::LetLoaderUnwind) || !call.loaded) return 0;
  AddWidgetImage(call.loaded);
  return reinterpret_cast<ModuleHandle>(call.loaded);
}

CallResult Win32WidgetLibraries::Free(ModuleHandle module) {
  if (!module) return {};
  HMODULE m = reinterpret_cast<HMODULE>(module);
  LibraryCall call{m, nullptr, nullptr};
  std::string fault;
  // The image stays a widget image during FreeLibrary, so a fault in the
  // widget's shut-down code is noticed and reported to the caller.
  bool ok = GuardedCall(DoFree, &call, fault, GuardMode::LetLoaderUnwind);
  RemoveWidgetImage(m);
  if (!ok) return {CallResult::Fault, 0, fault, {}};
  return {};
}

CallResult Win32WidgetLibraries::Init(ModuleHandle module, const InitArgs& args) {
  ExportCall call{reinterpret_cast<HMODULE>(module), Export::InitPlugin, &args, 0, 0, false, 0};
  return Run(call);
}

CallResult Win32WidgetLibraries::Call(ModuleHandle module, Export e, std::int32_t pluginId, std::int32_t arg) {
  ExportCall call{reinterpret_cast<HMODULE>(module), e, nullptr, pluginId, arg, false, 0};
  return Run(call);
}

void Win32CrashNotes::Arm(const std::string& path, const std::string& lines) { ArmCrashRecord(path, lines); }
void Win32CrashNotes::CallStarts(const std::string& lines) { NoteCallStarts(lines); }
void Win32CrashNotes::CallEnded() { NoteCallEnded(); }

}  // namespace lmf::win32
