// The tray menu pm_sys: rebuilt from the current lists and settings at every
// popup, and the handlers of its items.
#pragma once

#include <string>
#include <vector>

#include "platform/ports.h"
#include "settings/UntPub.h"

namespace lmf {

struct Host;
class RunningPhotos;
struct TPluginDllInfo;

// Tags of the items made at each popup.
inline constexpr int kTagDownloadSkins = -1;
inline constexpr int kTagRefreshSkins = -2;
inline constexpr int kTagAddPhotoSeparator = -3;
inline constexpr int kTagUpdates = -5;     // "Updates (N)": the gallery
inline constexpr int kTagThemeSeparator = 0;

enum class TrayHandler {
  nPluginsListClick,
  nShowMaskClick,
  nConfigClick,
  nExitClick,
  PluginMenuClick,
  PlugsConfigMenuClick,
  ThemeMenuClick,
};

// What a chosen item runs: its handler with the item's tag and caption.
struct TrayCommand {
  TrayHandler handler;
  int tag = 0;
  std::string caption;
};

// The entries to show; entry id n runs commands[n - 1].
struct TrayMenu {
  std::vector<MenuEntry> entries;
  std::vector<TrayCommand> commands;
  const TrayCommand* Command(int id) const {
    return id >= 1 && static_cast<std::size_t>(id) <= commands.size() ? &commands[id - 1] : nullptr;
  }
};

// Builds the menu: "Add Photo" (its first items "Download more skins...",
// "Get widgets...", "Refresh skins..."), "Updates (N)" while the daily check
// found updates, "Manage Photos...", "Show case[..]",
// "Themes", separator, "Photos Config" (left out while no photo runs),
// "Options[..]", separator, "Exit".
TrayMenu pm_sysPopup(Host& p);

// Tag -1 opens the skins page, -2 rescans the widgets, -4 and -5 open the
// gallery, a position of
// VisiblePluginList adds a photo of it at 200, 200; anything else nothing.
void PluginMenuClick(Host& p, int tag);
// Opens the settings of the running photo at `tag`; nothing for a stale tag.
void PlugsConfigMenuClick(RunningPhotos& photos, int tag);

}  // namespace lmf
