// The INI engine against the reference engine it replaced: the same input and
// the same calls must give the same reads and the same rewritten bytes, for
// files edited by hand, the fuzz seeds and random texts and edits.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ini_reference.h"
#include "settings/ini_file.h"

namespace lmf {
namespace {

const char* const kSections[] = {"A", "a", " A ", "B", "Info", "INFO", "frimlet-0", "frimlet-1", "", "[A]", "s20"};
const char* const kKeys[] = {"k", "K", "x", "Key", "", "k ", "=", ";c", "NumberOfFrimlet", "k20", "k3"};

// Everything a caller can learn from an engine, in one text.
template <class Ini>
std::string Observe(const Ini& ini) {
  std::ostringstream out;
  out << ini.Text() << "|names:";
  std::vector<std::string> names = ini.SectionNames();
  for (const std::string& n : names) out << '[' << n << ']';
  names.insert(names.end(), std::begin(kSections), std::end(kSections));
  for (const std::string& n : names) {
    out << "\n" << n << (ini.SectionExists(n) ? "+" : "-") << ":";
    for (const auto& kv : ini.SectionValues(n)) out << kv.first << '\x01' << kv.second << '\x02';
    for (const char* k : kKeys)
      out << ini.ValueExists(n, k) << ini.ReadString(n, k, "<d>") << '/' << ini.ReadInteger(n, k, -7) << '/'
          << ini.ReadBool(n, k, true) << ';';
  }
  return out.str();
}

// Runs the same edit on both engines and compares what they show after it.
struct Pair {
  explicit Pair(const std::string& text) : now(text), ref(text) {}
  template <class Edit>
  void Do(Edit edit) {
    edit(now);
    edit(ref);
  }
  bool Check(const std::string& what) const {
    const std::string a = Observe(now), b = Observe(ref);
    EXPECT_EQ(a, b) << what;
    return a == b;
  }
  IniFile now;
  reference::IniFile ref;
};

void CheckWithEdits(const std::string& text, const std::string& what) {
  Pair p(text);
  p.Check(what + " (as read)");
  // A rewrite read back must also agree.
  Pair back(p.now.Text());
  back.Check(what + " (rewrite read back)");
  p.Do([](auto& i) { i.WriteString("a", "K", "changed"); });
  p.Do([](auto& i) { i.WriteInteger("Info", "NumberOfFrimlet", 3); });
  p.Do([](auto& i) { i.WriteBool("New", "b", false); });
  p.Do([](auto& i) { i.WriteString("frimlet-0", "k3", " spaced = value "); });
  p.Check(what + " (after writes)");
  p.Do([](auto& i) { i.EraseSections({"frimlet-0", "FRIMLET-0", "missing", "b"}); });
  p.Do([](auto& i) { i.EraseSection("A"); });
  p.Check(what + " (after erasing)");
}

TEST(IniEquivalence, HandEditedFiles) {
  static const char kNuls[] = "[A]\nk=a\0b\n\0\n[\0]\nx=\x01\n";
  std::string big = "[Big]\r\n";
  for (int i = 0; i < 40; ++i) big += (i % 7 == 3 ? "K" : "k") + std::to_string(i % 25) + "=" + std::to_string(i) + "\n";
  std::string many;
  for (int i = 0; i < 40; ++i) many += (i % 2 ? "[S" : "[s") + std::to_string(i % 30) + "]\nk=" + std::to_string(i) + "\n";
  const std::string cases[] = {
      "",
      "\r\n\r\n",
      "[A]\r\nk=v\r\n",
      "[A]\r\nk=v",                                    // no final line end
      "[A]\nk=1\r\nx=2\ry=3\n\rz=4",                   // CR LF, LF, lone CR and LF CR mixed
      "  [ A ]  \n   k  =  some value  \n\t\tx\t=\t1\t\n",
      "top=1\n; comment\n[A]\n;k=1\n\n\nk=2\n",        // lines before the first section, comments, blanks
      "[A]\nk=1\nK=2\n[a]\nk=3\n[ A ]\nk=4\n",         // duplicate sections and keys, case differences
      "[A]\njunk line\n=v\n = v\nk =\nk==x\n",         // keys without '=', with nothing before it
      "[]\nk=1\n[ ]\nk=2\n[\n]\n[[A]]\nk=3\n[A\n",     // odd section lines
      "\xEF\xBB\xBF[Info]\r\nName=x\r\n",              // UTF-8 byte-order mark
      "\xEF\xBB\xBF",
      "\xEF\xBB",
      std::string(kNuls, sizeof kNuls - 1),
      "[A]\nk=0x8041\nx=$1F\nKey=yes\n[INFO]\nNumberOfFrimlet=2\n",
      "[A]\r\n\r\n[B]\r\n\r\n[A]\r\nk=1\r\n",
      big,
      many,
      big + many + big,
  };
  for (size_t i = 0; i < std::size(cases); ++i) CheckWithEdits(cases[i], "case " + std::to_string(i));
}

TEST(IniEquivalence, FuzzSeeds) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(LMF_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "fuzz_ini";
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CheckWithEdits(text, entry.path().filename().string());
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

TEST(IniEquivalence, RandomTextsAndEdits) {
  const char* const pieces[] = {"[A]", "[ a ]", "[B]", "[Info]", "[frimlet-0]", "[frimlet-1]", "[]", "[", "]",
                                "k=v", "K = w", "x=1", "Key=0x10", "k3=$1F", "=v", "junk", ";k=1", "  ", "",
                                "key==", "\t k\t=\t-5 ", "NumberOfFrimlet=2", "k20=x", "[s20]", "[S20]"};
  const char* const ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\n", "\n"};
  std::mt19937 rng(18);
  auto pick = [&](auto& array) { return array[rng() % std::size(array)]; };
  for (int round = 0; round < 400; ++round) {
    std::string text = rng() % 8 == 0 ? "\xEF\xBB\xBF" : "";
    const int lines = static_cast<int>(rng() % 60);
    for (int i = 0; i < lines; ++i) {
      // Now and then a large section or many sections, so the look-up
      // tables are built and grown.
      if (rng() % 40 == 0)
        for (int j = 0; j < 30; ++j) text += "k" + std::to_string(rng() % 24) + "=" + std::to_string(j) + "\n";
      if (rng() % 40 == 0)
        for (int j = 0; j < 30; ++j) text += "[s" + std::to_string(rng() % 24) + "]\n";
      text += pick(pieces);
      text += pick(ends);
    }
    if (rng() % 2) text += pick(pieces);  // often no final line end
    const std::string what = "round " + std::to_string(round);
    Pair p(text);
    if (!p.Check(what)) return;
    for (int step = 0, steps = static_cast<int>(rng() % 12); step < steps; ++step) {
      const std::string section = pick(kSections), key = pick(kKeys);
      const std::string value = pick(pieces);
      switch (rng() % 6) {
        case 0:
        case 1: p.Do([&](auto& i) { i.WriteString(section, key, value); }); break;
        case 2: {
          const std::string numbered = "k" + std::to_string(rng() % 40);
          p.Do([&](auto& i) { i.WriteInteger(section, numbered, 7); });
          break;
        }
        case 3: p.Do([&](auto& i) { i.EraseSection(section); }); break;
        case 4: {
          std::vector<std::string> names{section, pick(kSections), "s" + std::to_string(rng() % 24)};
          p.Do([&](auto& i) { i.EraseSections(names); });
          break;
        }
        default:
          for (int j = 0; j < 20; ++j) {
            const std::string s = "n" + std::to_string(rng() % 30);
            p.Do([&](auto& i) { i.WriteString(s, "k" + std::to_string(j), s); });
          }
      }
    }
    if (!p.Check(what + " after edits")) return;
    Pair back(p.now.Text());
    if (!back.Check(what + " rewrite read back")) return;
  }
}

}  // namespace
}  // namespace lmf
