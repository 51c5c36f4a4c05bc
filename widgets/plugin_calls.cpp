#include "widgets/plugin_calls.h"

#include "sdk/lumifold_token.h"
#include "settings/UntPub.h"
#include "settings/message_boxes.h"
#include "settings/text.h"
#include "widgets/safe_start.h"

namespace lmf {

namespace {

// Every widget message names the photo the same way: text, Name, quote, blank.
std::string About(const char* text, const TPluginDllInfo& info) { return text + info.Name + "\" "; }

bool IniPresent(Program& p, const TPluginDllInfo& info) { return p.ports.files->Exists(info.IniPath); }

// While a call runs, the crash notes name it: should the process die with
// no handler, the next start knows which photo it was in.
class CallInProgress {
 public:
  CallInProgress(Program& p, const TPluginDllInfo& info, Export e) : crash_(p.ports.crash) {
    if (crash_) crash_->CallStarts(CallRecordLines(p, info, e));
  }
  ~CallInProgress() {
    if (crash_) crash_->CallEnded();
  }
  CallInProgress(const CallInProgress&) = delete;
  CallInProgress& operator=(const CallInProgress&) = delete;

 private:
  CrashNotes* crash_;
};

CallResult CallWidget(Program& p, TPluginDllInfo& info, Export e, std::int32_t arg = 0) {
  CallResult r;
  {
    CallInProgress noted(p, info, e);
    r = p.ports.widgets->Call(info.DllHandle, e, info.PluginID, arg);
  }
  NoteWidgetFault(p, info, e, r);
  return r;
}

// ConfigPlugin and AlphaOutPlugin react alike: a message for a missing export
// or a failure result, and a fault passed on to the caller.
void ReactToResult(Program& p, const TPluginDllInfo& info, const CallResult& r, const char* failureText) {
  switch (r.kind) {
    case CallResult::Missing:
      ShowInformation(*p.ports.prompts, About("Start plusin failed3 \"", info));
      break;
    case CallResult::Fault:
      throw WidgetFault(r.fault);
    case CallResult::Ok:
      if (r.value != 0) ShowInformation(*p.ports.prompts, About(failureText, info));
      break;
  }
}

}  // namespace

std::string HostToken(Program& p) {
  System& system = *p.ports.system;
  const std::string date = system.ShortDateToday();
  const std::string h1 = UpperAscii(system.Md5Hex(p.app.AppDir + date));
  return system.Md5Hex(h1 + LMF_TOKEN_PHRASE);
}

void StartPlugin(Program& p, TPluginDllInfo& info, int index, bool isNew, int left, int top) {
  Files& files = *p.ports.files;
  if (!files.Exists(info.DllPath) || !files.Exists(info.IniPath)) return;

  ModuleHandle module = p.ports.widgets->Load(info.DllPath);
  if (!module) {
    ShowError(*p.ports.prompts, About("Load plugin failed \"", info));
    return;
  }
  // Each running record holds its own load, so a DLL shared by several photos
  // stays in memory until the last of them is freed.
  info.DllHandle = module;

  InitArgs args;
  args.appHandle = p.app.AppWindowHandle;
  args.hostWnd = p.app.MainWindowHandle;
  args.appPath = p.app.AppDir;
  args.iniPath = info.IniPath;
  args.token = HostToken(p);
  args.index = index;
  args.isNew = isNew;
  args.left = left;
  args.top = top;
  args.themeName = p.cfg.curThemeName;

  CallResult r;
  {
    CallInProgress noted(p, info, Export::InitPlugin);
    r = p.ports.widgets->Init(module, args);
  }
  NoteWidgetFault(p, info, Export::InitPlugin, r);
  if (r.kind == CallResult::Missing) {
    ShowInformation(*p.ports.prompts, About("Start plugin failed \"", info));
    return;
  }
  // A photo that faults while starting still counts as running, with ID 0.
  std::int32_t id = r.kind == CallResult::Fault ? 0 : r.value;
  // Stored before the box: a close request handled while it waits may remove
  // this very photo.
  info.PluginID = id;
  if (id < 0) ShowInformation(*p.ports.prompts, About("Init plugin failed \"", info));
}

void CallExitPlugin(Program& p, TPluginDllInfo& info, bool removing) {
  if (!IniPresent(p, info) || !info.DllHandle) return;
  CallResult r = CallWidget(p, info, Export::ExitPlugin, removing ? 1 : 0);
  // A fault while stopping is ignored: the library is freed next either way.
  if (r.kind == CallResult::Missing) ShowInformation(*p.ports.prompts, About("Start plugin failed2 \"", info));
}

void CallConfigPlugin(Program& p, TPluginDllInfo& info) {
  if (!IniPresent(p, info)) {
    ShowMsgBox(*p.ports.prompts, BoxOwner::MainWindow,
               "This plugin is not exists,you would delete it in \"Manage Photo\".", kBoxInformation);
    return;
  }
  if (!info.DllHandle) return;
  ReactToResult(p, info, CallWidget(p, info, Export::ConfigPlugin), "Config plugin failed \"");
}

void CallMaskPlugin(Program& p, TPluginDllInfo& info, bool showCase) {
  if (!IniPresent(p, info) || !info.DllHandle) return;
  CallResult r = CallWidget(p, info, Export::MaskPlugin, showCase ? 1 : 0);
  if (r.kind == CallResult::Fault) throw WidgetFault(r.fault);
  if (r.kind == CallResult::Ok && r.value != 0)
    ShowInformation(*p.ports.prompts, About("Show case failed \"", info));
}

void CallAlphaOutPlugin(Program& p, TPluginDllInfo& info, int level) {
  // The widget folder is not checked: a photo whose folder went away must
  // still fade out at Exit.
  if (!info.DllHandle) return;
  ReactToResult(p, info, CallWidget(p, info, Export::AlphaOutPlugin, level), "Exit plugin failed \"");
}

void CallChangePluginListNum(Program& p, TPluginDllInfo& info, int newIndex) {
  if (!IniPresent(p, info) || !info.DllHandle) return;
  CallResult r = CallWidget(p, info, Export::ChangePluginListNum, newIndex);
  if (r.kind == CallResult::Fault) throw WidgetFault(r.fault);
}

void CallSetPluginAppActive(Program& p, TPluginDllInfo& info) {
  if (!info.DllHandle) return;
  // Activation is a courtesy to the photo: a missing export or a fault is ignored.
  CallWidget(p, info, Export::SetPluginAppActive);
}

void CallSetPluginAppDeActive(Program& p, TPluginDllInfo& info) {
  if (!info.DllHandle) return;
  CallWidget(p, info, Export::SetPluginAppDeActive);
}

}  // namespace lmf
