#include "widgets/theme_sections.h"

#include <cstdint>
#include <exception>

#include "settings/UntPub.h"
#include "settings/ini_file.h"
#include "widgets/plugin_calls.h"

namespace lmf {

namespace {
constexpr const char* kInfo = "Info";
}  // namespace

std::string ThemePath(const Program& p, const std::string& name) { return ThemesDir(p.app) + name; }

std::string PhotoSection(int index) { return "frimlet-" + std::to_string(index); }

void PutThemeInfo(const Program& p, IniFile& ini) {
  ini.WriteString(kInfo, "Author", p.theme.ThemeAuthor);
  ini.WriteInteger(kInfo, "GlimraVersion", p.theme.ThemeVersion);
  ini.WriteInteger(kInfo, "NumberOfFrimlet", static_cast<std::int32_t>(p.lists.RunningPluginList.size()));
}

bool SaveThemeInfo(Program& p, const std::string& name) {
  // Read afresh: the photos write their sections into the same file between
  // our saves, and every one of them must survive this write.
  const std::string path = ThemePath(p, name);
  IniFile ini = LoadIni(*p.ports.files, path);
  PutThemeInfo(p, ini);
  std::string error;
  return p.ports.files->Write(path, ini.Text(), error);
}

void RenumberPhotos(Program& p) {
  // The sections were erased before, and a photo not told loses its state,
  // so a fault stops nobody. The length is read again at each step: a message
  // handled inside a widget call may shorten the list.
  std::exception_ptr firstFault;
  auto& list = p.lists.RunningPluginList;
  for (size_t i = 0; i < list.size(); ++i) {
    try {
      CallChangePluginListNum(p, *list[i], static_cast<int>(i));
    } catch (...) {
      if (!firstFault) firstFault = std::current_exception();
    }
  }
  if (firstFault) std::rethrow_exception(firstFault);
}

}  // namespace lmf
