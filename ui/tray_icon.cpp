// The main form's tray icon events and the tray menu's fixed items.
#include "themes/theme_commands.h"
#include "ui/UntMask.h"
#include "ui/UntWidgetBar.h"
#include "ui/hotkeys.h"
#include "ui/options_window.h"
#include "ui/tray_menu.h"
#include "widgets/running_photos.h"

namespace lmf {

namespace {

// The tray and hot-key events come through windows of their own; an error
// that escapes their handlers goes to the top-level error handler, as from
// the main window.
template <class Handler>
void Guarded(TfrmMainLMF& form, Handler&& handler) {
  try {
    handler();
  } catch (...) {
    HandleEscapedError(form);
  }
}

}  // namespace

void TfrmMainLMF::coolty1Click() {
  Guarded(*this, [&] { p_.photos.Activate(); });
}

void TfrmMainLMF::coolty1DblClick() {
  Guarded(*this, [&] { ShowOptionsWindow(p_, kLastPage); });
}

void TfrmMainLMF::coolty1MouseDown(MouseButton button) {
  Guarded(*this, [&] { OpenTrayMenu(button); });
}

void TfrmMainLMF::OpenTrayMenu(MouseButton button) {
  if (button != MouseButton::Right) return;
  int x = 0, y = 0;
  if (!p_.ports.windows->CursorPos(x, y)) return;
  // The menu closes on a click elsewhere only when our window is in front.
  p_.ports.windows->SetForeground(p_.app.AppWindowHandle);
  p_.ports.process->ProcessMessages();
  const TrayMenu menu = pm_sysPopup(p_);
  const int id = p_.ports.menus->Popup(p_.app.AppWindowHandle, menu.entries, x, y);
  if (const TrayCommand* command = menu.Command(id)) TrayMenuClick(*command);
}

void TfrmMainLMF::TrayMenuClick(const TrayCommand& command) {
  switch (command.handler) {
    case TrayHandler::nPluginsListClick:
      ShowOptionsWindow(p_, kPhotoListPage);
      break;
    case TrayHandler::nShowMaskClick:
      ShowMask(p_);
      break;
    case TrayHandler::nConfigClick:
      ShowOptionsWindow(p_, kGeneralPage);
      break;
    case TrayHandler::nExitClick:
      nExitClick();
      break;
    case TrayHandler::PluginMenuClick:
      PluginMenuClick(p_, command.tag);
      break;
    case TrayHandler::PlugsConfigMenuClick:
      PlugsConfigMenuClick(p_.photos, command.tag);
      break;
    case TrayHandler::ThemeMenuClick:
      p_.themes.ThemeMenuClick(command.tag, command.caption);
      break;
  }
}

void TfrmMainLMF::HKM_mainHotKeyPressed(int hotKey, int index) {
  Guarded(*this, [&] { lmf::HKM_mainHotKeyPressed(p_, hotKey, index); });
}

}  // namespace lmf
