// The theme commands of the tray menu's "Themes" submenu.
#pragma once

#include <string>

#include "settings/UntPub.h"

namespace lmf {

class PhotoDesk;
class RunningPhotos;
class ThemeFile;

// Tags of the Themes submenu's items.
inline constexpr int kThemeOpen = 11;
inline constexpr int kThemeSave = 13;
inline constexpr int kThemeNew = 14;
inline constexpr int kThemeMakePackage = 15;
inline constexpr int kThemeManage = 16;
inline constexpr int kThemeFile = 20;

class ThemeCommands {
 public:
  ThemeCommands(const Ports& ports, const AppValues& app, Settings& cfg, RunningPhotos& photos, ThemeFile& themeFile,
                PhotoDesk& desk)
      : ports_(ports), app_(app), cfg_(cfg), photos_(photos), themeFile_(themeFile), desk_(desk) {}
  ThemeCommands(const ThemeCommands&) = delete;
  ThemeCommands& operator=(const ThemeCommands&) = delete;

  // Runs the command of the item with `tag`; a theme item (tag 20) names its
  // theme by `caption`.
  void ThemeMenuClick(int tag, const std::string& caption);

  // Leaves the current theme before another is opened: saves its header, fades
  // every photo out and stops them all.
  void CloseCurrentTheme();

  // Switches to theme `name` and keeps it as the current one in the settings.
  void OpenTheme(const std::string& name);

 private:
  void OpenThemeFile();
  void NewTheme();
  void MakePackage();
  void OpenThemeItem(const std::string& caption);

  const Ports& ports_;
  const AppValues& app_;
  Settings& cfg_;
  RunningPhotos& photos_;
  ThemeFile& themeFile_;
  PhotoDesk& desk_;
};

}  // namespace lmf
