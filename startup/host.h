// The host: the one object that sees everything. It holds the ports, the
// values set at start, the settings, and the owners built from them: the
// theme file, the running photos, the theme commands, the handlers of the
// host messages and the installed widgets. Only the main form (ui/) and the start-up (startup/) take it; every
// other layer gets just the parts it uses.
#pragma once

#include "catalogue/gallery.h"
#include "desktop/photo_desk.h"
#include "ipc/host_messages.h"
#include "settings/UntPub.h"
#include "themes/theme_commands.h"
#include "widgets/plugin_info.h"
#include "widgets/running_photos.h"
#include "widgets/theme_file.h"

namespace lmf {

struct Host {
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Ports ports;
  AppValues app;
  Settings cfg;
  ThemeValues theme;
  PluginLists lists;  // the installed widgets
  ThemeFile themeFile{ports, app, cfg, theme};
  RunningPhotos photos{ports, app, themeFile};
  PhotoDesk desk{ports, app, cfg, photos};
  ThemeCommands themes{ports, app, cfg, photos, themeFile, desk};
  HostMessages messages{ports, app, cfg, lists, photos, themeFile, desk};
  // The show case.
  bool MaskShowing = false;
  bool MaskClosing = false;  // the photos are being told to go back down
  HotKeyIds hotKeys;
  // The gallery's window ("Get widgets..."); none until the adapters make it.
  GalleryView* gallery = nullptr;
  // What the last daily check found: "Updates (N)" in the tray menu.
  int UpdatesAvailable = 0;
};

}  // namespace lmf
