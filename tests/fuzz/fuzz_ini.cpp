// Any bytes read as an INI file: parsing, reading, rewriting and reading the
// rewrite back must neither crash nor change what a rewrite says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  lmf::IniFile ini(text);
  for (const std::string& section : ini.SectionNames()) {
    for (const auto& kv : ini.SectionValues(section)) {
      ini.ReadInteger(section, kv.first, 0);
      ini.ReadBool(section, kv.first, true);
    }
  }
  std::string once = ini.Text();
  if (lmf::IniFile(once).Text() != once) std::abort();

  ini.WriteString("CONFIG", "curThemeName", "Default.lmfTheme");
  ini.WriteInteger("Info", "NumberOfFrimlet", 3);
  ini.EraseSections({"frimlet-0", "frimlet-1"});
  lmf::IniFile back(ini.Text());
  if (back.ReadString("CONFIG", "curThemeName", "") != "Default.lmfTheme") std::abort();
  if (back.ReadInteger("Info", "NumberOfFrimlet", -1) != 3) std::abort();
  return 0;
}
