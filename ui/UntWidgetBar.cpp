#include "ui/UntWidgetBar.h"
#include "startup/host.h"

#include <memory>

#include "ipc/host_messages.h"
#include "settings/message_boxes.h"
#include "ui/hotkeys.h"
#include "settings/config.h"
#include "settings/shell_integration.h"
#include "themes/theme.h"
#include "ui/options_window.h"
#include "ui/photo_list.h"
#include "widgets/discovery.h"
#include "widgets/safe_start.h"

namespace lmf {

TfrmMainLMF::~TfrmMainLMF() {
  if (p_.photos.View() == this) p_.photos.SetView(nullptr);
  if (p_.ports.tray) p_.ports.tray->SetEvents(nullptr);
  if (p_.ports.hotkeys) p_.ports.hotkeys->SetEvents(nullptr);
}

void TfrmMainLMF::FormCreate(WindowHandle self) {
  p_.app.MainWindowHandle = self;
  p_.ports.tray->SetHint(p_.app.Title);
  p_.ports.windows->Show(p_.app.AppWindowHandle, false);
  p_.ports.windows->Show(p_.app.MainWindowHandle, false);
  p_.ports.application->StartTimer(self, kTrimTimerId, kTrimTimerMs);
  // A save cut off last time (the process killed mid-write) left its
  // temporary file beside the settings or a theme; the files themselves are whole.
  {
    // A copy installing a package right now writes its journal in the
    // application folder: that journal's temporary file is no leftover.
    std::shared_ptr<void> installing = p_.ports.application->LockPackageInstall();
    p_.ports.files->RemoveLeftovers(p_.app.AppDir);
  }
  p_.ports.files->RemoveLeftovers(ThemesDir(p_.app));
  LoadConfig(p_.ports, p_.app, p_.cfg);
  if (p_.ports.options) p_.ports.options->SelectPage(kGeneralPage);
  // The controls take the settings before anything below can let other
  // messages run (a photo's start, the tray's call to the shell): whoever
  // finds the window and gets an answer from it sees them in place.
  PutSettingsIntoOptions(p_);
  // The shell ties are rewritten at every start, so moving the folder and
  // starting once repairs them; none of this may keep the host from starting.
  try {
    RegisterAppPath(p_.ports, p_.app);
  } catch (...) {
    TraceIgnored(p_.ports, "Registering the application path");
  }
  try {
    SetAutoStart(*p_.ports.registry, p_.app, p_.cfg.autostart);
  } catch (...) {
    TraceIgnored(p_.ports, "Writing the log-on start value");
  }
  p_.MaskShowing = false;
  p_.ports.hotkeys->SetEvents(this);
  RegisterHotKeys(*p_.ports.hotkeys, p_.cfg, p_.hotKeys);
  RescanInstalledPlugins(*p_.ports.files, p_.app, p_.lists);
  LoadTheme(p_.photos, p_.themeFile, p_.cfg.curThemeName);
  // Passes over each photo that cannot start, and leaves out one that took
  // the last run down with it.
  const TPluginDllInfo* leftOut = StartThemeAtStartUp(p_.photos);
  p_.desk.PhotosStarted(p_.cfg.curThemeName);
  p_.app.TaskbarMessage = p_.ports.windows->RegisterMessage("TaskbarCreated");
  p_.ports.tray->SetEvents(this);
  if (!p_.cfg.TrayICOPath.empty() && p_.ports.files->Exists(p_.cfg.TrayICOPath)) {
    // A custom icon that cannot be loaded leaves the built-in one; it must
    // not keep the host from starting.
    try {
      p_.ports.tray->LoadIconFile(p_.cfg.TrayICOPath);
    } catch (...) {
      TraceIgnored(p_.ports, "Loading the custom tray icon");
    }
  }
  p_.ports.tray->SetVisible(p_.cfg.EnabledTrayICO);
  p_.photos.Changed();  // the photo list shows the running photos
  AskAboutLeftOutPhoto(p_.photos, leftOut);
  // At most once a day, and quietly: its count shows in the tray menu.
  if (p_.gallery) p_.gallery->CheckForUpdatesIfDue();
}

void TfrmMainLMF::FormShow() { p_.ports.windows->Show(p_.app.AppWindowHandle, false); }

bool TfrmMainLMF::FormCloseQuery() {
  // Closing the options window in any way only hides it.
  p_.ports.windows->Show(p_.app.MainWindowHandle, false);
  return false;
}

void TfrmMainLMF::FormClose() {}

void TfrmMainLMF::tmAlarmTimer() {
  p_.ports.process->TrimWorkingSet();
  if (p_.photos.AnyWaitingToClose()) p_.messages.RunPendingCloses();
}

bool TfrmMainLMF::FormShowWindow(bool show, int status) {
  if (show) FormShow();
  return ShowWindowRequest(show, status);
}

void TfrmMainLMF::HandleException(const std::string& text) { ShowException(*p_.ports.prompts, text); }

void TfrmMainLMF::nExitClick() {
  p_.ports.windows->Show(p_.app.MainWindowHandle, false);
  p_.ports.tray->SetVisible(false);
  // A failed settings save ends the command here; the error box tells why.
  SaveConfig(p_.ports, p_.app, p_.cfg);
  SaveTheme(p_.photos, p_.themeFile, p_.desk, p_.cfg.curThemeName, false);
  p_.photos.FadeOut();
  p_.photos.StopAll();
  p_.lists.ClearInstalled();
  p_.ports.process->TerminateWindowOwner(p_.app.MainWindowHandle, 4);
}

void TfrmMainLMF::RunningListChanged() {
  if (!p_.ports.options) return;
  p_.ports.options->SetPhotoLines(p_.photos.Rows());
  p_.ports.options->SetPhotoLineTips(p_.photos.Tips());
  ShowSelectedPosition(p_);  // the lines were filled afresh: no selection
}

void TfrmMainLMF::PhotoTipsChanged() {
  if (p_.ports.options) p_.ports.options->SetPhotoLineTips(p_.photos.Tips());
}


}  // namespace lmf
