#include "widgets/theme_file.h"

#include <set>

#include "settings/ini_file.h"
#include "settings/text.h"

namespace lmf {

namespace {

constexpr const char* kInfo = "Info";
constexpr const char* kDefaultFormState = "1/255/0/0/0/1/200|200|128|128/";
constexpr int kNewPhotoPos = 200;

using SectionValues = std::vector<std::pair<std::string, std::string>>;

// Writes a carried section under `section`, key by key.
void WriteCarried(IniFile& ini, const std::string& section, const SectionValues& values) {
  // Reading takes the first of a repeated key; keep that one.
  std::set<std::string> seen;
  for (const auto& [key, value] : values)
    if (seen.insert(LowerAscii(key)).second) ini.WriteString(section, key, value);
}

}  // namespace

std::string PhotoSection(int index) { return "frimlet-" + std::to_string(index); }

std::pair<int, int> ParseFormState(const std::string& text) {
  const std::pair<int, int> fallback{kNewPhotoPos, kNewPhotoPos};
  if (Trim(text).empty()) return fallback;
  size_t pos = 0;
  for (int field = 0; field < 6; ++field) {
    size_t slash = text.find('/', pos);
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  size_t end = text.find('/', pos);
  if (end == std::string::npos || end == pos) return fallback;
  const std::string seventh = text.substr(pos, end - pos);

  // Each part counts only when the "|" that ends it is there.
  int left = 0, top = 0;
  size_t bar1 = seventh.find('|');
  if (bar1 != std::string::npos) {
    left = StrToIntDef(seventh.substr(0, bar1), 0);
    size_t bar2 = seventh.find('|', bar1 + 1);
    if (bar2 != std::string::npos) top = StrToIntDef(seventh.substr(bar1 + 1, bar2 - bar1 - 1), 0);
  }
  return {left, top};
}

std::string ThemeFile::Path(const std::string& name) const { return ThemesDir(app_) + name; }

std::vector<std::unique_ptr<TPluginDllInfo>> ThemeFile::Load(const std::string& name) {
  cfg_.curThemeName = name;
  IniFile ini = LoadIni(*ports_.files, Path(name));

  // The count comes from a file anyone can edit: a huge or negative value
  // must not make the host build millions of records, so it is held to the
  // most photos a desktop can sensibly carry.
  std::int32_t count = ini.ReadInteger(kInfo, "NumberOfFrimlet", 0);
  if (count < 0) count = 0;
  if (count > kMaxPhotosPerTheme) count = kMaxPhotosPerTheme;
  values_.ThemeAuthor = ini.ReadString(kInfo, "Author", CurrentUserName(*ports_.system));
  values_.ThemeVersion = ini.ReadInteger(kInfo, "GlimraVersion", 120);

  std::vector<std::unique_ptr<TPluginDllInfo>> photos;
  photos.reserve(static_cast<size_t>(count));
  for (std::int32_t n = 0; n < count; ++n) {
    const std::string section = PhotoSection(n);
    auto rec = std::make_unique<TPluginDllInfo>();
    std::string widgetIni = ini.ReadString(section, "WidgetIniPath", "");
    rec->IniPath = widgetIni.empty() ? std::string() : app_.AppDir + widgetIni;
    rec->Name = ini.ReadString(section, "Name", "unknow");
    rec->Author = ini.ReadString(section, "Author", "unknow");
    rec->Notes = NotesToLines(ini.ReadString(section, "Notes", " "), "|");
    rec->Version = ini.ReadInteger(section, "Version", 100);
    rec->DllName = ini.ReadString(section, "dllName", "");
    rec->DllPath = Trim(rec->DllName).empty() ? std::string() : app_.DllDir + rec->DllName;
    photos.push_back(std::move(rec));
  }
  return photos;
}

void ThemeFile::PutInfo(IniFile& ini, int photos) const {
  ini.WriteString(kInfo, "Author", values_.ThemeAuthor);
  ini.WriteInteger(kInfo, "GlimraVersion", values_.ThemeVersion);
  ini.WriteInteger(kInfo, "NumberOfFrimlet", photos);
}

bool ThemeFile::SaveInfo(const std::string& name, int photos) {
  // Read afresh: the photos write their sections into the same file between
  // our saves, and every one of them must survive this write.
  const std::string path = Path(name);
  IniFile ini = LoadIni(*ports_.files, path);
  PutInfo(ini, photos);
  std::string error;
  return ports_.files->Write(path, ini.Text(), error);
}

bool ThemeFile::RewriteForRemoval(int photos, int removed) {
  const std::string path = Path(Current());
  IniFile ini = LoadIni(*ports_.files, path);
  std::vector<SectionValues> kept;
  std::vector<std::string> erased;
  for (int old = 0; old < photos; ++old) {
    const std::string section = PhotoSection(old);
    erased.push_back(section);
    if (old != removed) kept.push_back(ini.SectionValues(section));
  }
  // A file edited by hand may hold a photo section twice. Only the first is
  // ever read, but a later copy left behind would become the section of its
  // number and lend its stale keys to the photo written there next.
  auto anyLeft = [&] {
    for (const std::string& section : erased)
      if (ini.SectionExists(section)) return true;
    return false;
  };
  do ini.EraseSections(erased);
  while (anyLeft());
  for (size_t index = 0; index < kept.size(); ++index)
    if (!kept[index].empty()) WriteCarried(ini, PhotoSection(static_cast<int>(index)), kept[index]);
  // The header counts the photos that stay.
  PutInfo(ini, static_cast<int>(kept.size()));
  std::string error;
  return ports_.files->Write(path, ini.Text(), error);
}

std::pair<int, int> ThemeFile::SavedPlace(int index) const {
  IniFile ini = LoadIni(*ports_.files, Path(Current()));
  return ParseFormState(ini.ReadString(PhotoSection(index), "FormState", kDefaultFormState));
}

}  // namespace lmf
