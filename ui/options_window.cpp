#include "ui/options_window.h"
#include "startup/host.h"

#include "settings/config.h"
#include "settings/message_boxes.h"
#include "settings/shell_integration.h"
#include "settings/text.h"
#include "ui/UntMask.h"
#include "ui/hotkeys.h"
#include "ui/photo_list.h"
#include "widgets/discovery.h"

namespace lmf {

namespace {

bool TrayIconFileInUse(Host& p) {
  return !Trim(p.cfg.TrayICOPath).empty() && p.ports.files->Exists(p.cfg.TrayICOPath);
}

void LoadBuiltInTrayIcon(Host& p) {
  const std::string builtIn = p.app.AppDir + "Res\\systray.ico";
  if (p.ports.files->Exists(builtIn)) p.ports.tray->LoadIconFile(builtIn);
}

void DropCustomTrayIcon(Host& p, OptionsWindow& w) {
  w.SetText(OptionsControl::edtTray, "");
  p.cfg.TrayICOPath.clear();
  LoadBuiltInTrayIcon(p);
}

void HideOptionsWindow(Host& p) { p.ports.windows->Show(p.app.MainWindowHandle, false); }

}  // namespace

void ShowOptionsWindow(Host& p, int page) {
  if (p.ports.options && page != kLastPage) p.ports.options->SelectPage(page);
  p.ports.windows->Show(p.app.MainWindowHandle, true);
  p.ports.windows->BringToTop(p.app.MainWindowHandle, true);
}

void PutSettingsIntoOptions(Host& p) {
  OptionsWindow* w = p.ports.options;
  if (!w) return;
  w->SetValue(OptionsControl::chb_autostart, p.cfg.autostart ? 1 : 0);
  w->SetValue(OptionsControl::trb_maskAlpha, p.cfg.maskAlphaValue);
  trb_maskAlphaChange(p);
  w->SetValue(OptionsControl::HK_Showconfig, p.cfg.HotKeyAddPlugin);
  w->SetValue(OptionsControl::hk_main, p.cfg.HotKeyMain);
  w->SetValue(OptionsControl::chb_showtrayIcon, p.cfg.EnabledTrayICO ? 1 : 0);
  const bool custom = TrayIconFileInUse(p);
  w->SetText(OptionsControl::edtTray, custom ? p.cfg.TrayICOPath : std::string());
  w->SetValue(OptionsControl::chb_customTray, custom ? 1 : 0);
  w->SetValue(OptionsControl::chb_hideFullScreen, p.cfg.HideForFullScreen ? 1 : 0);
  w->SetText(OptionsControl::edtHidePrograms, p.cfg.HideForPrograms);
}

void trb_maskAlphaChange(Host& p) {
  OptionsWindow* w = p.ports.options;
  if (!w) return;
  p.cfg.maskAlphaValue = w->Value(OptionsControl::trb_maskAlpha);
  w->SetText(OptionsControl::lbl_mask, "[" + std::to_string(p.cfg.maskAlphaValue) + "]");
}

void chb_showtrayIconClick(Host& p) {
  if (!p.ports.options) return;
  p.cfg.EnabledTrayICO = p.ports.options->Value(OptionsControl::chb_showtrayIcon) != 0;
  p.ports.tray->SetVisible(p.cfg.EnabledTrayICO);
}

void chb_customTrayClick(Host& p) {
  OptionsWindow* w = p.ports.options;
  // Start-up sets the box while the window is hidden; that must open no dialog.
  if (!w || !w->Shown()) return;
  if (w->Value(OptionsControl::chb_customTray) == 0) {
    DropCustomTrayIcon(p, *w);
    return;
  }
  std::string path;
  if (!w->ChooseFile(kIconDialogTitle, kIconDialogFilter, path)) {
    w->SetValue(OptionsControl::chb_customTray, 0);
    DropCustomTrayIcon(p, *w);
    return;
  }
  // The icon is used where it lies; it is not copied.
  p.cfg.TrayICOPath = path;
  w->SetText(OptionsControl::edtTray, path);
  if (TrayIconFileInUse(p) && !p.ports.tray->LoadIconFile(path)) {
    // The tray keeps its picture and its visibility; the chosen name stays.
    ShowException(*p.ports.prompts, kInvalidIconText);
    return;
  }
  // A chosen icon is meant to be seen, whatever "Enabled TrayIcon" says.
  p.ports.tray->SetVisible(true);
}

void bt_saveClick(Host& p) {
  OptionsWindow* w = p.ports.options;
  if (!w) return;
  p.cfg.autostart = w->Value(OptionsControl::chb_autostart) != 0;
  try {
    SetAutoStart(*p.ports.registry, p.app, p.cfg.autostart);
  } catch (...) {
    TraceIgnored(p.ports, "Writing the log-on start value");  // the setting is still saved as chosen
  }
  ChangeHotKeys(*p.ports.hotkeys, p.cfg, p.hotKeys, w->Value(OptionsControl::hk_main), w->Value(OptionsControl::HK_Showconfig));
  p.cfg.HideForFullScreen = w->Value(OptionsControl::chb_hideFullScreen) != 0;
  p.cfg.HideForPrograms = w->Text(OptionsControl::edtHidePrograms);
  // Photos hidden for a program no longer listed come back at once, and a
  // listed program already in front hides them, as the log-on start takes
  // effect before the save.
  p.desk.SettingsChanged();
  SaveConfig(p.ports, p.app, p.cfg);
  RescanInstalledPlugins(*p.ports.files, p.app, p.lists);
  HideOptionsWindow(p);
}

void bt_getWidgetsClick(Host& p) {
  if (p.gallery) p.gallery->ShowGallery();
}

void bt_cancelClick(Host& p) { HideOptionsWindow(p); }

void FormKeyDown(Host& p, int key) {
  if (key == kVkEscape && p.MaskShowing) CloseMask(p);
}

}  // namespace lmf
