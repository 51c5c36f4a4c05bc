// The theme commands of the tray menu's "Themes" submenu.
#pragma once

#include <string>

#include "settings/UntPub.h"

namespace lmf {

// Tags of the Themes submenu's items.
inline constexpr int kThemeOpen = 11;
inline constexpr int kThemeSave = 13;
inline constexpr int kThemeNew = 14;
inline constexpr int kThemeMakePackage = 15;
inline constexpr int kThemeManage = 16;
inline constexpr int kThemeFile = 20;

// Runs the command of the item with `tag`; a theme item (tag 20) names its
// theme by `caption`.
void ThemeMenuClick(Program& p, int tag, const std::string& caption);

// Leaves the current theme before another is opened: saves its header, fades
// every photo out and stops them all.
void CloseCurrentTheme(Program& p);

}  // namespace lmf
