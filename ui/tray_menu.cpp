/*
 * Builds the tray menu from the lists and settings as they stand at the popup, and runs the items
 * that concern widgets and photos. Each clickable entry is made together with a command that holds
 * its handler, tag and caption, so the id a popup returns leads back to what must run. The
 * submenus are filled first and then moved into the top level, whose order is the order shown.
 * Where a tag is a list position, its handler checks it against the list again before using it.
 */
#include "ui/tray_menu.h"
#include "startup/host.h"

#include "catalogue/gallery.h"
#include "settings/shell_integration.h"
#include "themes/theme_commands.h"
#include "ui/shortcut_text.h"
#include "widgets/discovery.h"
#include "widgets/running_photos.h"

namespace lmf {

namespace {

class MenuBuilder {
 public:
  explicit MenuBuilder(TrayMenu& menu) : menu_(menu) {}

  // The id is the number of commands after the push, so ids start at 1 and id n belongs to
  // commands[n - 1]. They follow the order of creation, not of display: with two photos running,
  // their config items take 1 and 2, and "Download more skins..." takes 3.
  MenuEntry Item(const std::string& caption, TrayHandler handler, int tag = 0) {
    menu_.commands.push_back({handler, tag, caption});
    MenuEntry e;
    e.caption = caption;
    e.id = static_cast<int>(menu_.commands.size());
    return e;
  }
  static MenuEntry Separator() {
    MenuEntry e;
    e.caption = "-";
    e.separator = true;
    return e;
  }
  static MenuEntry Submenu(const std::string& caption, std::vector<MenuEntry> items) {
    MenuEntry e;
    e.caption = caption;
    e.submenu = std::move(items);
    return e;
  }

 private:
  TrayMenu& menu_;
};

}  // namespace

TrayMenu pm_sysPopup(Host& p) {
  TrayMenu menu;
  MenuBuilder b(menu);

  std::vector<MenuEntry> photosConfig;
  for (std::size_t i = 0; i < p.photos.List().size(); ++i)
    photosConfig.push_back(
        b.Item(p.photos.List()[i]->Name, TrayHandler::PlugsConfigMenuClick, static_cast<int>(i)));

  std::vector<MenuEntry> addPhoto;
  addPhoto.push_back(b.Item("Download more skins...", TrayHandler::PluginMenuClick, kTagDownloadSkins));
  addPhoto.push_back(b.Item("Refresh skins...", TrayHandler::PluginMenuClick, kTagRefreshSkins));
  addPhoto.push_back(MenuBuilder::Separator());
  for (std::size_t i = 0; i < p.lists.VisiblePluginList.size(); ++i)
    addPhoto.push_back(b.Item(p.lists.VisiblePluginList[i]->Name, TrayHandler::PluginMenuClick, static_cast<int>(i)));

  // A hot key code without a key gives an empty text, so the caption then reads "Options[]".
  const std::string optionsCaption = "Options[" + ShortCutToText(*p.ports.hotkeys, p.cfg.HotKeyAddPlugin) + "]";
  const std::string showCaseCaption = "Show case[" + ShortCutToText(*p.ports.hotkeys, p.cfg.HotKeyMain) + "]";

  const std::vector<std::string> themeFiles = ListFilesByExt(*p.ports.files, ThemesDir(p.app), kThemeExtensionWord);
  std::vector<MenuEntry> themes;
  themes.push_back(b.Item("Open...", TrayHandler::ThemeMenuClick, kThemeOpen));
  themes.push_back(b.Item("Save", TrayHandler::ThemeMenuClick, kThemeSave));
  themes.push_back(b.Item("New", TrayHandler::ThemeMenuClick, kThemeNew));
  themes.push_back(b.Item("Make package", TrayHandler::ThemeMenuClick, kThemeMakePackage));
  themes.push_back(b.Item("Manage Themes", TrayHandler::ThemeMenuClick, kThemeManage));
  themes.push_back(MenuBuilder::Separator());
  for (const std::string& name : themeFiles) {
    // Every theme file shares one tag; the caption, kept in the command, tells the handler which
    // file was chosen.
    MenuEntry e = b.Item(name, TrayHandler::ThemeMenuClick, kThemeFile);
    e.checked = name == p.cfg.curThemeName;  // case matters here
    themes.push_back(std::move(e));
  }

  auto& top = menu.entries;
  top.push_back(MenuBuilder::Submenu("Add Photo", std::move(addPhoto)));
  const std::string updates = UpdatesCaption(p.UpdatesAvailable);
  if (!updates.empty()) top.push_back(b.Item(updates, TrayHandler::PluginMenuClick, kTagUpdates));
  top.push_back(b.Item("Manage Photos...", TrayHandler::nPluginsListClick));
  top.push_back(b.Item(showCaseCaption, TrayHandler::nShowMaskClick));
  top.push_back(MenuBuilder::Submenu("Themes", std::move(themes)));
  top.push_back(MenuBuilder::Separator());
  if (!photosConfig.empty()) top.push_back(MenuBuilder::Submenu("Photos Config", std::move(photosConfig)));
  top.push_back(b.Item(optionsCaption, TrayHandler::nConfigClick));
  top.push_back(MenuBuilder::Separator());
  top.push_back(b.Item("Exit", TrayHandler::nExitClick));
  return menu;
}

// The fixed commands have negative tags, so they cannot collide with list positions, which start
// at 0. The position dates from when the menu was built, and the bound is that of the list as it
// is now.
void PluginMenuClick(Host& p, int tag) {
  if (tag == kTagDownloadSkins) {
    OpenSkinsPage(*p.ports.shell);
  } else if (tag == kTagUpdates) {
    if (p.gallery) p.gallery->ShowGallery();
  } else if (tag == kTagRefreshSkins) {
    RescanInstalledPlugins(*p.ports.files, p.app, p.lists);
  } else if (tag >= 0 && static_cast<std::size_t>(tag) < p.lists.VisiblePluginList.size()) {
    // Add refreshes the photo list itself.
    p.photos.Add(*p.lists.VisiblePluginList[static_cast<std::size_t>(tag)], 200, 200);
  }
}

void PlugsConfigMenuClick(RunningPhotos& photos, int tag) {
  if (tag < 0 || static_cast<std::size_t>(tag) >= photos.Count()) return;
  photos.Configure(*photos.List()[static_cast<std::size_t>(tag)]);
}

}  // namespace lmf
