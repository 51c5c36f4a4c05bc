// Any text as a photo's FormState: the position read from it is the one its
// seventh field names (by a second, independent reading of the rules), and a
// copy of the photo asked for through the theme file starts 20 pixels off
// that position, whatever the photo wrote.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/ini_file.h"
#include "settings/text.h"
#include "tests/fakes/fakes.h"
#include "tests/fuzz/fuzz_check.h"
#include "themes/theme.h"
#include "widgets/running_photos.h"


namespace {

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The integer a part names: blanks and control characters around it, an
// optional sign, then decimal digits within 32 bits, or "$" or "0x" and hex
// digits within 32 bits taken as a bit pattern. False for anything else.
bool ReferenceInt(std::string_view text, std::int32_t& value) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  unsigned __int128 n = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0'
            : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
    if (d < 0) return false;
    n = n * base + static_cast<unsigned>(d);
    if (n > 0xFFFFFFFFu) return false;
  }
  if (base == 16) {
    std::uint32_t bits = static_cast<std::uint32_t>(n);
    value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return true;
  }
  const std::int64_t v = negative ? -static_cast<std::int64_t>(n) : static_cast<std::int64_t>(n);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

int IntOrZero(const std::string& part) {
  std::int32_t v = 0;
  return ReferenceInt(part, v) ? v : 0;
}

// The pieces of `text` each ended by `mark`; what follows the last mark is
// not a piece.
std::vector<std::string> Ended(const std::string& text, char mark) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(mark, start)) != std::string::npos; start = at + 1)
    pieces.push_back(text.substr(start, at - start));
  return pieces;
}

std::pair<int, int> ReferenceFormState(const std::string& text) {
  const std::pair<int, int> fallback{200, 200};
  bool blank = true;
  for (char c : text) blank = blank && Blank(c);
  if (blank) return fallback;
  const std::vector<std::string> fields = Ended(text, '/');
  if (fields.size() < 7 || fields[6].empty()) return fallback;
  const std::vector<std::string> parts = Ended(fields[6], '|');
  return {parts.size() >= 1 ? IntOrZero(parts[0]) : 0, parts.size() >= 2 ? IntOrZero(parts[1]) : 0};
}

int Offset(int edge) {
  const std::int64_t moved = static_cast<std::int64_t>(edge) + 20;
  return moved > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(moved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CHECK(lmf::ParseFormState(text) == ReferenceFormState(text));
  std::int32_t parsed = 0, expected = 0;
  const bool ok = lmf::ParseInt(text, parsed);
  CHECK(ok == ReferenceInt(text, expected) && (!ok || parsed == expected));

  // The state as a photo left it in the theme file, its line taken as the
  // file holds it, and a copy of the photo asked for.
  using namespace lmf;
  test::FakeHost h;
  const std::string theme = "C:\\APP\\Themes\\Default.lmfTheme";
  h.files.MakeFolder("C:\\APP\\Themes");
  h.p.cfg.curThemeName = "Default.lmfTheme";
  h.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\ndllName=clock.dll\r\n");
  h.widgets.Add("C:\\APP\\Res\\Dll\\clock.dll");
  h.files.Put(theme,
              "[Info]\r\nNumberOfFrimlet=1\r\n[frimlet-0]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET.ini\r\n"
              "Name=Clock\r\ndllName=clock.dll\r\nFormState=" + text + "\r\n");
  const std::string stored =
      IniFile(h.files.Get(theme)).ReadString("frimlet-0", "FormState", "1/255/0/0/0/1/200|200|128|128/");
  LoadTheme(h.p.photos, h.p.themeFile, h.p.cfg.curThemeName);
  h.p.photos.StartAll();
  ClonePhoto(h.p.photos, h.p.themeFile, 100);
  const auto inits = h.widgets.CallsOf(Export::InitPlugin);
  CHECK(inits.size() == 2);
  const auto [left, top] = ReferenceFormState(stored);
  CHECK(inits[1].init.isNew && inits[1].init.index == 1);
  CHECK(inits[1].init.left == Offset(left) && inits[1].init.top == Offset(top));
  CHECK(IniFile(h.files.Get(theme)).ReadInteger("Info", "NumberOfFrimlet", -1) == 2);
  CHECK(h.prompts.boxes.empty());
  return 0;
}
