/*
 * Turns a theme's recorded photo modes and places into ini text and back. LoadLayouts reads
 * through ParseLayouts and SaveLayouts writes through LayoutsText: one section holds the modes,
 * and each display set has its own section of rectangles. The order of `sets` carries their age,
 * oldest first, so Record appends and trimming takes from the front. A photo without an entry has
 * the default mode or no recorded place.
 */
#include "desktop/layouts_file.h"

#include <algorithm>
#include <set>

#include "platform/ports.h"
#include "settings/UntPub.h"
#include "settings/ini_file.h"
#include "settings/text.h"
#include "widgets/theme_file.h"

namespace lmf {

namespace {

constexpr const char* kPositions = "Positions";
constexpr const char* kSetPrefix = "Set ";
constexpr const char* kOnDesktopValue = "desktop";
constexpr const char* kAlwaysOnTopValue = "top";
// Room for the key of dozens of monitors.
constexpr size_t kMaxSetKeyLength = 4096;

// A photo number as the theme has them; -1 for anything else.
int PhotoNumber(const std::string& key) {
  std::int32_t n = 0;
  if (!ParseInt(key, n) || n < 0 || n >= kMaxPhotosPerTheme) return -1;
  return n;
}

bool ParseRect(const std::string& text, ScreenRect& rect) {
  int parts[4];
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = i < 3 ? text.find(',', pos) : text.size();
    if (comma == std::string::npos) return false;
    std::int32_t v = 0;
    if (!ParseInt(std::string_view(text).substr(pos, comma - pos), v)) return false;
    if (v < -kMaxCoordinate || v > kMaxCoordinate) return false;
    parts[i] = v;
    pos = comma + 1;
  }
  rect = ScreenRect{parts[0], parts[1], parts[2], parts[3]};
  // `rect` is filled in even when the answer is false, so callers use it only on true.
  // "10,20,10,50" is refused here, its width being 0.
  return !rect.Empty();
}

// A key DisplaySetKey could have made; no other names a set this host sees.
bool IsSetKey(const std::string& key) {
  return !key.empty() && key.size() <= kMaxSetKeyLength &&
         key.find_first_not_of("0123456789,@|-") == std::string::npos;
}

std::string RectText(const ScreenRect& r) {
  return std::to_string(r.left) + ',' + std::to_string(r.top) + ',' + std::to_string(r.right) +
         ',' + std::to_string(r.bottom);
}

// Moves the records of photos after `removed` down one number; drops its own.
template <class Value>
void RenumberMap(std::map<int, Value>& byPhoto, int removed) {
  std::map<int, Value> renumbered;
  for (const auto& [photo, value] : byPhoto) {
    if (photo == removed) continue;
    renumbered.emplace(photo > removed ? photo - 1 : photo, value);
  }
  byPhoto = std::move(renumbered);
}

}  // namespace

const char* PositionCaption(PositionMode mode) {
  switch (mode) {
    case PositionMode::OnDesktop: return kOnDesktopCaption;
    case PositionMode::AlwaysOnTop: return kAlwaysOnTopCaption;
    case PositionMode::AsWidgetSets: break;
  }
  return kAsWidgetSetsCaption;
}

PositionMode Layouts::Mode(int photo) const {
  auto it = modes.find(photo);
  return it == modes.end() ? PositionMode::AsWidgetSets : it->second;
}

void Layouts::SetMode(int photo, PositionMode mode) {
  // The default is kept as a missing entry, which Mode reads back as AsWidgetSets.
  if (mode == PositionMode::AsWidgetSets)
    modes.erase(photo);
  else
    modes[photo] = mode;
}

// The pointer leads into `sets`, so it must not be used after Record or RenumberForRemoval has
// changed them.
const Arrangement* Layouts::Find(const std::string& key) const {
  for (const auto& [name, places] : sets)
    if (name == key) return &places;
  return nullptr;
}

// Merges instead of replacing: with photos 0 and 1 on record, new places for 1 alone leave 0 where
// it was. The set is taken out and appended again, which makes it the newest.
void Layouts::Record(const std::string& key, const Arrangement& places) {
  Arrangement merged;
  auto it = std::find_if(sets.begin(), sets.end(), [&](const auto& s) { return s.first == key; });
  if (it != sets.end()) {
    merged = std::move(it->second);
    sets.erase(it);
  }
  for (const auto& [photo, rect] : places) merged[photo] = rect;
  if (merged.empty()) return;
  sets.emplace_back(key, std::move(merged));
  // One set too many puts end() - kMaxDisplaySets at the second set, so just the first, the
  // oldest, goes.
  if (sets.size() > kMaxDisplaySets) sets.erase(sets.begin(), sets.end() - kMaxDisplaySets);
}

void Layouts::RenumberForRemoval(int removed) {
  RenumberMap(modes, removed);
  for (auto& set : sets) RenumberMap(set.second, removed);
  // A set whose only photo was removed has nothing left to restore, yet would still count towards
  // kMaxDisplaySets.
  sets.erase(std::remove_if(sets.begin(), sets.end(), [](const auto& s) { return s.second.empty(); }), sets.end());
}

std::string LayoutsPath(const AppValues& app, const std::string& theme) {
  return ThemesDir(app) + theme + ".layouts";
}

Layouts ParseLayouts(const std::string& text) {
  IniFile ini(text);
  Layouts layouts;
  // The engine reads the first of a repeated section or key; so do we.
  std::set<int> seen;
  for (const auto& [key, value] : ini.SectionValues(kPositions)) {
    const int photo = PhotoNumber(key);
    // The number is marked as seen before its value is read, so a first entry with an unknown word
    // still shuts out a later one, and the photo keeps the default mode.
    if (photo < 0 || !seen.insert(photo).second) continue;
    const std::string mode = Trim(value);
    if (EqualsNoCase(mode, kOnDesktopValue))
      layouts.modes[photo] = PositionMode::OnDesktop;
    else if (EqualsNoCase(mode, kAlwaysOnTopValue))
      layouts.modes[photo] = PositionMode::AlwaysOnTop;
  }
  const std::string prefix = kSetPrefix;
  for (const std::string& section : ini.SectionNames()) {
    if (section.size() <= prefix.size() || !EqualsNoCase(section.substr(0, prefix.size()), prefix))
      continue;
    const std::string key = section.substr(prefix.size());
    // Find compares the key exactly, though the prefix before it may be in any letter case.
    if (!IsSetKey(key) || layouts.Find(key)) continue;
    Arrangement places;
    for (const auto& [name, value] : ini.SectionValues(section)) {
      const int photo = PhotoNumber(name);
      ScreenRect rect;
      // Unlike the modes above, a rectangle that cannot be read does not use up its photo's
      // number; a later readable entry for it still counts.
      if (photo < 0 || places.count(photo) || !ParseRect(value, rect)) continue;
      places.emplace(photo, rect);
    }
    if (places.empty()) continue;
    layouts.sets.emplace_back(key, std::move(places));
    // The file lists the sets in the order they were recorded: the newest win.
    if (layouts.sets.size() > kMaxDisplaySets) layouts.sets.erase(layouts.sets.begin());
  }
  return layouts;
}

std::string LayoutsText(const Layouts& layouts) {
  IniFile ini;
  for (const auto& [photo, mode] : layouts.modes)
    if (mode != PositionMode::AsWidgetSets)
      ini.WriteString(kPositions, std::to_string(photo),
                      mode == PositionMode::OnDesktop ? kOnDesktopValue : kAlwaysOnTopValue);
  // Written oldest first, because ParseLayouts takes a later section for a newer one.
  for (const auto& [key, places] : layouts.sets) {
    const std::string section = kSetPrefix + key;
    for (const auto& [photo, rect] : places) ini.WriteString(section, std::to_string(photo), RectText(rect));
  }
  return ini.Text();
}

Layouts LoadLayouts(Files& files, const std::string& path) {
  std::string text;
  // A failed read is not reported: the caller gets default modes and no recorded places, the same
  // as from an empty file.
  if (!files.Read(path, text)) return Layouts{};
  return ParseLayouts(text);
}

// The text is built from `layouts` alone, so entries that ParseLayouts skipped are not carried
// over into it.
bool SaveLayouts(Files& files, const std::string& path, const Layouts& layouts, std::string& error) {
  return files.Write(path, LayoutsText(layouts), error);
}

}  // namespace lmf
