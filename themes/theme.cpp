#include "themes/theme.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <memory>

#include "settings/UntPub.h"
#include "settings/config.h"
#include "settings/ini_file.h"
#include "settings/text.h"
#include "widgets/lifecycle.h"
#include "widgets/plugin_calls.h"

namespace lmf {

namespace {

constexpr const char* kInfo = "Info";
constexpr const char* kDefaultFormState = "1/255/0/0/0/1/200|200|128|128/";
constexpr int kNewPhotoPos = 200;
constexpr int kCloneOffset = 20;

}  // namespace

int RequestedPosition(const Program& p, std::uintptr_t wParam) {
  if (wParam < 100) return -1;
  std::uintptr_t i = wParam - 100;
  return i < p.lists.RunningPluginList.size() ? static_cast<int>(i) : -1;
}

namespace {

// A stored window edge moved by the clone offset, kept inside the int range
// so a photo parked at the edge of the number space cannot overflow it.
int Offset(int edge) {
  std::int64_t v = static_cast<std::int64_t>(edge) + kCloneOffset;
  return v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(v);
}

}  // namespace

void LoadTheme(Program& p, const std::string& name) {
  p.cfg.curThemeName = name;
  p.pendingCloses.clear();
  p.lists.RunningPluginList.clear();
  IniFile ini = LoadIni(*p.ports.files, ThemePath(p, name));

  // The count comes from a file anyone can edit: a huge or negative value
  // must not make the host build millions of records, so it is held to the
  // most photos a desktop can sensibly carry.
  std::int32_t count = ini.ReadInteger(kInfo, "NumberOfFrimlet", 0);
  if (count < 0) count = 0;
  if (count > kMaxPhotosPerTheme) count = kMaxPhotosPerTheme;
  p.theme.ThemeAuthor = ini.ReadString(kInfo, "Author", CurrentUserName(*p.ports.system));
  p.theme.ThemeVersion = ini.ReadInteger(kInfo, "GlimraVersion", 120);

  p.lists.RunningPluginList.reserve(static_cast<size_t>(count));
  for (std::int32_t n = 0; n < count; ++n) {
    const std::string section = PhotoSection(n);
    auto rec = std::make_unique<TPluginDllInfo>();
    // A photo that never wrote its section has no paths at all, rather than
    // the application or DLL folder, so it is passed over quietly at start.
    std::string widgetIni = ini.ReadString(section, "WidgetIniPath", "");
    rec->IniPath = widgetIni.empty() ? std::string() : p.app.AppDir + widgetIni;
    rec->Name = ini.ReadString(section, "Name", "unknow");
    rec->Author = ini.ReadString(section, "Author", "unknow");
    rec->Notes = NotesToLines(ini.ReadString(section, "Notes", " "), "|");
    rec->Version = ini.ReadInteger(section, "Version", 100);
    rec->DllName = ini.ReadString(section, "dllName", "");
    rec->DllPath = Trim(rec->DllName).empty() ? std::string() : p.app.DllDir + rec->DllName;
    rec->DllHandle = 0;
    p.lists.RunningPluginList.push_back(std::move(rec));
  }
  RunningListChanged(p);
}

void SaveTheme(Program& p, const std::string& name, bool renumber) {
  if (SaveThemeInfo(p, name) && renumber) RenumberPhotos(p);
}

void SwitchTheme(Program& p, const std::string& name) {
  LoadTheme(p, name);
  StartAllPlugins(p);  // passes over each photo that cannot start
  SaveConfig(p);
}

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

void ClosePhoto(Program& p, std::uintptr_t wParam) {
  int i = RequestedPosition(p, wParam);
  if (i < 0) return;
  RemovePlugin(p, i);
  RunningListChanged(p);
}

void ClonePhoto(Program& p, std::uintptr_t wParam) {
  int i = RequestedPosition(p, wParam);
  if (i < 0) return;
  IniFile ini = LoadIni(*p.ports.files, ThemePath(p, p.cfg.curThemeName));
  auto [left, top] = ParseFormState(ini.ReadString(PhotoSection(i), "FormState", kDefaultFormState));
  // AddPlugin appends to the list the source lives in: hand it a copy.
  TPluginDllInfo source = *p.lists.RunningPluginList[static_cast<size_t>(i)];
  AddPlugin(p, source, Offset(left), Offset(top));
}

}  // namespace lmf
