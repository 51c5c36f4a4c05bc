// The theme file as the host and the running photos share it: the host keeps
// its [Info] header, each photo keeps its state in a section of its own
// ("frimlet-" + its position). Everything the host writes into a theme file
// is written here: the header, the rewrite for a removal that renumbers the
// sections, and the photo records read at load. Each write reads the file
// afresh, so every section the photos wrote in between survives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "settings/UntPub.h"
#include "widgets/plugin_info.h"

namespace lmf {

class IniFile;

// Highest NumberOfFrimlet the host accepts from a theme file. A larger count
// (a damaged or hand-edited file) is taken as this many, so loading stays
// bounded in time and memory; far more photos than a desktop can show.
inline constexpr std::int32_t kMaxPhotosPerTheme = 1000;

// "frimlet-" + index: the section photo `index` keeps its state in.
std::string PhotoSection(int index);
// (left, top) of the seventh field of a state string.
std::pair<int, int> ParseFormState(const std::string& text);

class ThemeFile {
 public:
  // The current theme is the settings' curThemeName; the header values are
  // the theme's own (author and version).
  ThemeFile(const Ports& ports, const AppValues& app, Settings& cfg, ThemeValues& values)
      : ports_(ports), app_(app), cfg_(cfg), values_(values) {}
  ThemeFile(const ThemeFile&) = delete;
  ThemeFile& operator=(const ThemeFile&) = delete;

  std::string Path(const std::string& name) const;
  const std::string& Current() const { return cfg_.curThemeName; }
  ThemeValues& Values() { return values_; }

  // Makes `name` the current theme and reads its header and the records of
  // its photos, not started. A photo that never wrote its section has no
  // paths at all, so it is passed over quietly at start.
  std::vector<std::unique_ptr<TPluginDllInfo>> Load(const std::string& name);

  // Puts the header (Author, GlimraVersion, NumberOfFrimlet = `photos`) into `ini`.
  void PutInfo(IniFile& ini, int photos) const;
  // Writes the header into the theme file `name`. False when the file could
  // not be written.
  bool SaveInfo(const std::string& name, int photos);

  // Renumbers the current theme for the removal of photo `removed` of
  // `photos`, in one read and one write: every photo section is erased, the
  // section of each photo that stays is written again under the number it
  // will have, and the header takes the new count. A photo that hears its
  // new number writes its own section over this copy; one that does not
  // keeps its state all the same. False when the file could not be written.
  bool RewriteForRemoval(int photos, int removed);

  // The place (left, top) photo `index` of the current theme saved; a
  // default place when it saved none.
  std::pair<int, int> SavedPlace(int index) const;

 private:
  const Ports& ports_;
  const AppValues& app_;
  Settings& cfg_;
  ThemeValues& values_;
};

}  // namespace lmf
