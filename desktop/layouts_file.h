// The layouts file beside a theme ("Themes\<theme>.layouts"): for each
// display set the host has seen, each photo's window rectangle by photo
// number, and each photo's position mode. The theme file itself is never
// touched; this file is the host's alone, written whole through the INI
// engine and the atomic file write.
//
// [Positions]              0=desktop, 2=top (a photo left out has the default)
// [Set 0,0,1920,1080@96]   0=100,80,300,240 (left, top, right, bottom)
//
// Saving a theme under a new name copies this file beside the new theme file
// as it is: the photo numbers stay the same.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "desktop/display_set.h"

namespace lmf {

class Files;
struct AppValues;

// Where a photo stands among the other windows.
enum class PositionMode { AsWidgetSets, OnDesktop, AlwaysOnTop };

// The photo list menu's submenu and its entries.
inline constexpr const char* kPositionMenuCaption = "Position";
inline constexpr const char* kAsWidgetSetsCaption = "As the widget sets it";
inline constexpr const char* kOnDesktopCaption = "On the desktop";
inline constexpr const char* kAlwaysOnTopCaption = "Always on top";

const char* PositionCaption(PositionMode mode);

// Most display sets one file keeps; recording another drops the one recorded
// longest ago. Far more than one machine docks into.
inline constexpr size_t kMaxDisplaySets = 64;
// Coordinates beyond this (in either direction) are no place on any screen;
// such a record from a damaged file is dropped.
inline constexpr int kMaxCoordinate = 1 << 20;

// The photos' rectangles in one display set, by photo number.
using Arrangement = std::map<int, ScreenRect>;

struct Layouts {
  // Photos whose mode is not AsWidgetSets.
  std::map<int, PositionMode> modes;
  // (display set key, arrangement), the set recorded last at the end; a set
  // without any photo's place is not kept.
  std::vector<std::pair<std::string, Arrangement>> sets;

  PositionMode Mode(int photo) const;
  void SetMode(int photo, PositionMode mode);
  // The arrangement recorded for the set `key`; null when there is none.
  const Arrangement* Find(const std::string& key) const;
  // Records each photo's rectangle in the set `key` (a photo not named keeps
  // what was recorded for it) and makes the set the one recorded last.
  void Record(const std::string& key, const Arrangement& places);
  // For the removal of photo `removed`: its records go, and each photo after
  // it moves down one number, as the theme's photo sections do.
  void RenumberForRemoval(int removed);

  bool operator==(const Layouts& o) const { return modes == o.modes && sets == o.sets; }
};

// "Themes\" + the theme's file name + ".layouts" ("Default.lmfTheme.layouts").
std::string LayoutsPath(const AppValues& app, const std::string& theme);

// Reads the text of a layouts file. Anything unreadable (a key that is no
// photo number, a rectangle that is no rectangle, a set name no display set
// has, a repeated set) is passed over, and the amount kept is bounded
// whatever the file holds.
Layouts ParseLayouts(const std::string& text);
std::string LayoutsText(const Layouts& layouts);

// A missing or unreadable file reads as no layouts.
Layouts LoadLayouts(Files& files, const std::string& path);
// False (with the system's text in `error`) when the file could not be written.
bool SaveLayouts(Files& files, const std::string& path, const Layouts& layouts, std::string& error);

}  // namespace lmf
