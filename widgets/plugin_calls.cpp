#include "widgets/plugin_calls.h"

#include <algorithm>


#include "sdk/lumifold_token.h"
#include "settings/message_boxes.h"
#include "settings/text.h"
#include "widgets/running_photos.h"
#include "widgets/safe_start.h"

namespace lmf {

namespace {

// Every widget message names the photo the same way: text, Name, quote, blank.
std::string About(const char* text, const TPluginDllInfo& info) { return text + info.Name + "\" "; }

// While a call runs, the crash notes name it: should the process die with
// no handler, the next start knows which photo it was in.
class CallInProgress {
 public:
  CallInProgress(const RunningPhotos& photos, const TPluginDllInfo& info, Export e) : crash_(photos.ports().crash) {
    if (crash_) crash_->CallStarts(CallRecordLines(photos, info, e));
  }
  ~CallInProgress() {
    if (crash_) crash_->CallEnded();
  }
  CallInProgress(const CallInProgress&) = delete;
  CallInProgress& operator=(const CallInProgress&) = delete;

 private:
  CrashNotes* crash_;
};

// ConfigPlugin and AlphaOutPlugin react alike: a message for a missing export
// or a failure result, and a fault passed on to the caller.
void ReactToResult(Prompts& prompts, const TPluginDllInfo& info, const CallResult& r, const char* failureText) {
  switch (r.kind) {
    case CallResult::Missing:
      ShowInformation(prompts, About("Start plusin failed3 \"", info));
      break;
    case CallResult::Fault:
      throw WidgetFault(r.fault);
    case CallResult::Ok:
      if (r.value != 0) ShowInformation(prompts, About(failureText, info));
      break;
  }
}

}  // namespace

CallResult RunningPhotos::Call(TPluginDllInfo& photo, Export e, std::int32_t arg) {
  CallResult r;
  {
    CallInProgress noted(*this, photo, e);
    r = ports_.widgets->Call(photo.DllHandle.Handle(), e, photo.PluginID, arg);
  }
  NoteFault(photo, e, r);
  return r;
}

std::string RunningPhotos::HostToken() const {
  System& system = *ports_.system;
  const std::string date = system.ShortDateToday();
  const std::string h1 = UpperAscii(system.Md5Hex(app_.AppDir + date));
  return system.Md5Hex(h1 + LMF_TOKEN_PHRASE);
}

void RunningPhotos::Start(TPluginDllInfo& photo, int index, bool isNew, int left, int top) {
  Files& files = *ports_.files;
  if (!files.Exists(photo.DllPath) || !files.Exists(photo.IniPath)) return;

  ModuleHandle module = ports_.widgets->Load(photo.DllPath);
  if (!module) {
    ShowError(*ports_.prompts, About("Load plugin failed \"", photo));
    return;
  }
  photo.DllHandle = LoadedWidget(*ports_.widgets, module);

  InitArgs args;
  args.appHandle = app_.AppWindowHandle;
  args.hostWnd = app_.MainWindowHandle;
  args.appPath = app_.AppDir;
  args.iniPath = photo.IniPath;
  args.token = HostToken();
  args.index = index;
  args.isNew = isNew;
  args.left = left;
  args.top = top;
  args.themeName = themeFile_.Current();

  photo.Windows.clear();
  const std::vector<WindowHandle> before = ports_.windows->ThreadTopLevelWindows();
  CallResult r;
  {
    CallInProgress noted(*this, photo, Export::InitPlugin);
    r = ports_.widgets->Init(module, args);
  }
  NoteFault(photo, Export::InitPlugin, r);
  if (r.kind == CallResult::Missing) {
    ShowInformation(*ports_.prompts, About("Start plugin failed \"", photo));
    return;
  }
  // A photo that faults while starting still counts as running, with ID 0.
  std::int32_t id = r.kind == CallResult::Fault ? 0 : r.value;
  // Stored before the box: a close request handled while it waits may remove
  // this very photo.
  photo.PluginID = id;
  if (id > 0) LearnWindows(photo, before);
  if (id < 0) ShowInformation(*ports_.prompts, About("Init plugin failed \"", photo));
}

void RunningPhotos::LearnWindows(TPluginDllInfo& photo, const std::vector<WindowHandle>& before) {
  // The window the photo names, when it names one.
  const CallResult r = Call(photo, Export::GetPluginWindow);
  if (r.kind == CallResult::Ok && r.value != 0) {
    photo.Windows = {static_cast<WindowHandle>(static_cast<std::intptr_t>(r.value))};
    return;
  }
  if (r.kind == CallResult::Fault) return;
  // Else the top-level windows its start made on this thread, and nothing else.
  for (WindowHandle w : ports_.windows->ThreadTopLevelWindows())
    if (std::find(before.begin(), before.end(), w) == before.end()) photo.Windows.push_back(w);
}

void RunningPhotos::Exit(TPluginDllInfo& photo, bool removing) {
  if (!ports_.files->Exists(photo.IniPath) || !photo.DllHandle) return;
  CallResult r = Call(photo, Export::ExitPlugin, removing ? 1 : 0);
  // A fault while stopping is ignored: the library is freed next either way.
  if (r.kind == CallResult::Missing) ShowInformation(*ports_.prompts, About("Start plugin failed2 \"", photo));
}

void RunningPhotos::Configure(TPluginDllInfo& photo) {
  if (!ports_.files->Exists(photo.IniPath)) {
    ShowMsgBox(*ports_.prompts, BoxOwner::MainWindow,
               "This plugin is not exists,you would delete it in \"Manage Photo\".", kBoxInformation);
    return;
  }
  if (!photo.DllHandle) return;
  ReactToResult(*ports_.prompts, photo, Call(photo, Export::ConfigPlugin), "Config plugin failed \"");
}

void RunningPhotos::ShowCase(TPluginDllInfo& photo, bool showCase) {
  if (!ports_.files->Exists(photo.IniPath) || !photo.DllHandle) return;
  CallResult r = Call(photo, Export::MaskPlugin, showCase ? 1 : 0);
  if (r.kind == CallResult::Fault) throw WidgetFault(r.fault);
  if (r.kind == CallResult::Ok && r.value != 0)
    ShowInformation(*ports_.prompts, About("Show case failed \"", photo));
}

void RunningPhotos::AlphaOut(TPluginDllInfo& photo, int level) {
  // The widget folder is not checked: a photo whose folder went away must
  // still fade out at Exit.
  if (!photo.DllHandle) return;
  ReactToResult(*ports_.prompts, photo, Call(photo, Export::AlphaOutPlugin, level), "Exit plugin failed \"");
}

void RunningPhotos::TellNumber(TPluginDllInfo& photo, int newIndex) {
  if (!ports_.files->Exists(photo.IniPath) || !photo.DllHandle) return;
  CallResult r = Call(photo, Export::ChangePluginListNum, newIndex);
  if (r.kind == CallResult::Fault) throw WidgetFault(r.fault);
}

void RunningPhotos::TellActive(TPluginDllInfo& photo) {
  if (!photo.DllHandle) return;
  // Activation is a courtesy to the photo: a missing export or a fault is ignored.
  Call(photo, Export::SetPluginAppActive);
}

void RunningPhotos::TellInactive(TPluginDllInfo& photo) {
  if (!photo.DllHandle) return;
  Call(photo, Export::SetPluginAppDeActive);
}

}  // namespace lmf
