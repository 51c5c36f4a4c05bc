// Any bytes as the current theme file: loading it builds one record per photo
// its header counts (at most kMaxPhotosPerTheme), starting it starts each
// photo once at its own position, and saving or removing a photo rewrites the
// header alone and keeps every photo's own keys under the photo's number,
// moved down by one behind the removed photo. Nothing is shown to the user.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "settings/text.h"
#include "tests/fakes/fakes.h"
#include "tests/fuzz/fuzz_check.h"
#include "themes/theme.h"
#include "widgets/running_photos.h"
#include "widgets/theme_file.h"


namespace {

constexpr char kTheme[] = "C:\\APP\\Themes\\Default.lmfTheme";
constexpr char kMissing[] = "\x01missing";

// The keys of a section as the host reads them: the first of each name.
std::vector<std::pair<std::string, std::string>> AsRead(const lmf::IniFile& ini, const std::string& section) {
  std::vector<std::pair<std::string, std::string>> values;
  std::set<std::string> seen;
  for (const auto& kv : ini.SectionValues(section))
    if (seen.insert(lmf::LowerAscii(kv.first)).second) values.emplace_back(kv.first, ini.ReadString(section, kv.first, kMissing));
  return values;
}

// Every key of `from`'s section reads the same from `to`'s.
bool Carried(const lmf::IniFile& from, const std::string& fromSection, const lmf::IniFile& to,
             const std::string& toSection) {
  for (const auto& [key, value] : AsRead(from, fromSection))
    if (to.ReadString(toSection, key, kMissing) != value) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lmf;
  test::FakeHost h;
  h.files.MakeFolder("C:\\APP\\Themes");
  h.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\ndllName=clock.dll\r\n");
  h.widgets.Add("C:\\APP\\Res\\Dll\\clock.dll");
  h.files.Put(kTheme, std::string(reinterpret_cast<const char*>(data), size));
  const IniFile original(h.files.Get(kTheme));

  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  std::int32_t count = original.ReadInteger("Info", "NumberOfFrimlet", 0);
  count = count < 0 ? 0 : count > kMaxPhotosPerTheme ? kMaxPhotosPerTheme : count;
  auto& list = h.p.photos.List();
  CHECK(list.size() == static_cast<std::size_t>(count));
  CHECK(h.p.photos.Rows().size() == list.size());
  CHECK(h.p.theme.ThemeAuthor == original.ReadString("Info", "Author", "alice"));

  h.p.photos.StartAll();
  std::set<std::int32_t> indexes;
  for (const auto& call : h.widgets.CallsOf(Export::InitPlugin)) {
    CHECK(call.init.index >= 0 && call.init.index < count && !call.init.isNew);
    CHECK(indexes.insert(call.init.index).second);
  }
  CHECK(h.prompts.boxes.empty());

  // Saving rewrites the header alone.
  SaveTheme(h.p.photos, h.p.themeFile, h.p.desk, "Default.lmfTheme", false);
  const IniFile saved(h.files.Get(kTheme));
  CHECK(saved.ReadInteger("Info", "NumberOfFrimlet", -1) == count);
  CHECK(saved.ReadString("Info", "Author", kMissing) == h.p.theme.ThemeAuthor);
  CHECK(saved.ReadInteger("Info", "GlimraVersion", -1) == h.p.theme.ThemeVersion);
  for (const std::string& section : original.SectionNames())
    if (!EqualsNoCase(section, "Info")) CHECK(Carried(original, section, saved, section));

  if (count > 0) {
    // The first photo goes: the others' sections move down by one. The
    // test widget writes nothing, so every section is the host's copy.
    h.p.photos.Remove(0);
    const IniFile after(h.files.Get(kTheme));
    CHECK(list.size() == static_cast<std::size_t>(count - 1));
    CHECK(after.ReadInteger("Info", "NumberOfFrimlet", -1) == count - 1);
    CHECK(!after.SectionExists(PhotoSection(count - 1)));
    for (std::int32_t k = 0; k + 1 < count; ++k) CHECK(Carried(saved, PhotoSection(k + 1), after, PhotoSection(k)));
  }
  h.p.photos.StopAll();
  CHECK(h.widgets.loaded.empty() && list.empty());
  CHECK(h.prompts.boxes.empty());
  return 0;
}
