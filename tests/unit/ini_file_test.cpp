/*
 * Checks the INI engine through literal texts: what is read from them, how values turn into
 * integers and booleans, and which bytes a rewrite gives. Most tests are tables whose rows each
 * build a fresh IniFile, so no row depends on another. The rewrite tests edit the object, compare
 * Text() and then parse that text again, because a rewrite has to be stable. The later tests cover
 * sections large enough for an index, binary input and two text helpers.
 */
#include <gtest/gtest.h>

#include "settings/ini_file.h"
#include "settings/text.h"

namespace lmf {
namespace {

// The text is a C string, so a row's input ends at its first NUL byte.
struct ReadCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  const char* expected;  // nullptr: the key is absent
};

// The last row follows from that: its text reaches the engine as "[A]\nk=a", hence the value "a".
// The test after this one passes a NUL with an explicit length.
TEST(IniFile, Reads) {
  const ReadCase cases[] = {
      {"plain", "[A]\r\nk=v\r\n", "A", "k", "v"},
      {"names match without case", "[Info]\nName=x\n", "INFO", "name", "x"},
      {"blanks around line, name and value", "  [ Sec ]  \n   key  =  some value  \n", "sec", "KEY", "some value"},
      {"tabs and control characters trimmed like blanks", "\t[\tSec\x01]\x1f\n\x02\tkey\x0b=\tsome value\t\x7\n",
       "sec", "KEY", "some value"},
      {"comment line is not a key", "[A]\n;k=v\n", "A", ";k", nullptr},
      {"line before first section ignored", "k=v\n[A]\n", "A", "k", nullptr},
      {"value keeps inner '='", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"empty value", "[A]\nk=\n", "A", "k", ""},
      {"first duplicate key wins", "[A]\nk=1\nk=2\n", "A", "k", "1"},
      {"first duplicate section wins", "[A]\nk=1\n[a]\nk=2\n", "A", "k", "1"},
      {"LF only line ends", "[A]\nx=1\nk=v", "A", "k", "v"},
      {"lone CR line ends", "[A]\rk=v\r", "A", "k", "v"},
      {"no final line end", "[A]\r\nk=v", "A", "k", "v"},
      {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBF[A]\r\nk=v\r\n", "A", "k", "v"},
      {"NUL byte inside a value", "[A]\nk=a\0b\n", "A", "k", "a"},
  };
  for (const ReadCase& c : cases) {
    IniFile ini(c.text);
    SCOPED_TRACE(c.name);
    // Presence is checked apart from the value, because an empty value and an absent key differ:
    // "k=" exists and reads as "", not as the default.
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.expected != nullptr);
    if (c.expected) EXPECT_EQ(ini.ReadString(c.section, c.key, "<def>"), c.expected);
  }
}

TEST(IniFile, NulBytesAreKeptInValues) {
  // The length 10 is needed to carry the NUL: four bytes for "[A]\n", then k, =, a, NUL, b and the
  // line end. Without it the string would stop after "a".
  std::string text("[A]\nk=a\0b\n", 10);
  IniFile ini(text);
  EXPECT_EQ(ini.ReadString("A", "k", ""), std::string("a\0b", 3));
  EXPECT_EQ(IniFile(ini.Text()).ReadString("A", "k", ""), std::string("a\0b", 3));
}

// Hex may fill all 32 bits and wraps to a negative number, so $FFFFFFFF gives -1, while $100000000
// needs a 33rd bit and yields the default. Decimal has to fit the signed range: 2147483647 is
// read, 2147483648 is not. Trailing letters, as in "12abc", void the whole number.
TEST(IniFile, IntegersAndBooleans) {
  struct Case {
    const char* value;
    std::int32_t asInt;  // default -7
    bool asBool;         // default true
  };
  const Case cases[] = {
      {"42", 42, true},          {"-5", -5, true},          {"0", 0, false},
      {"0x8041", 32833, true},   {"$1F", 31, true},         {"0X10", 16, true},
      {"0x807f", 32895, true},   {"$ff", 255, true},        {"0xAbC", 2748, true},
      {"yes", -7, true},         {"", -7, true},            {"12abc", -7, true},
      {"2", 2, true},            {" 7 ", 7, true},          {"2147483647", 2147483647, true},
      {"2147483648", -7, true},  {"-2147483648", INT32_MIN, true}, {"$FFFFFFFF", -1, true},
      {"0x", -7, true},          {"$100000000", -7, true},
  };
  for (const Case& c : cases) {
    IniFile ini(std::string("[A]\nk=") + c.value + "\n");
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ini.ReadInteger("A", "k", -7), c.asInt);
    // The default is true here, so a row without a number expects true as well; the "bad=no" line
    // below shows the same rule with a default of false.
    EXPECT_EQ(ini.ReadBool("A", "k", true), c.asBool);
  }
  IniFile off("[A]\nk=0\nbad=no\n");
  EXPECT_FALSE(off.ReadBool("A", "k", true));
  EXPECT_FALSE(off.ReadBool("A", "bad", false));
  EXPECT_EQ(off.ReadInteger("A", "missing", 9), 9);
  EXPECT_EQ(off.ReadInteger("Missing", "k", 9), 9);
}

// The edit is a plain function pointer, so a row's lambda cannot capture anything.
struct RewriteCase {
  const char* name;
  const char* before;
  void (*edit)(IniFile&);
  const char* after;
};

// The expected texts show the fixed form: CR LF whatever the input used, and a blank line after
// each section, the last one included. A changed key keeps its old spelling, so writing "K" over
// "k=v" gives "k=w".
TEST(IniFile, Rewrites) {
  const RewriteCase cases[] = {
      {"comments, blanks and lines before the first section are dropped",
       "top=1\r\n; note\r\n[A]\r\n\r\nk=v\r\n;c\r\n", [](IniFile&) {}, "[A]\r\nk=v\r\n\r\n"},
      {"changed key stays in place", "[A]\nx=1\nk=v\ny=2\n", [](IniFile& i) { i.WriteString("A", "K", "w"); },
       "[A]\r\nx=1\r\nk=w\r\ny=2\r\n\r\n"},
      {"new key appended to its section", "[A]\nx=1\n[B]\ny=2\n",
       [](IniFile& i) { i.WriteInteger("a", "n", 5); }, "[A]\r\nx=1\r\nn=5\r\n\r\n[B]\r\ny=2\r\n\r\n"},
      {"new section appended to the file", "[A]\nx=1\n", [](IniFile& i) { i.WriteBool("New", "b", true); },
       "[A]\r\nx=1\r\n\r\n[New]\r\nb=1\r\n\r\n"},
      {"duplicates kept, first one changed", "[A]\nk=1\nk=2\n[A]\nk=3\n",
       [](IniFile& i) { i.WriteString("A", "k", "9"); }, "[A]\r\nk=9\r\nk=2\r\n\r\n[A]\r\nk=3\r\n\r\n"},
      {"line without '=' carried over", "[A]\njunk line\nk=v\n", [](IniFile&) {},
       "[A]\r\njunk line\r\nk=v\r\n\r\n"},
      {"erased section goes whole", "[A]\nk=1\n[B]\nk=2\n[C]\nk=3\n",
       [](IniFile& i) { i.EraseSections({"b", "missing"}); }, "[A]\r\nk=1\r\n\r\n[C]\r\nk=3\r\n\r\n"},
      {"empty file", "", [](IniFile&) {}, ""},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    IniFile ini(c.before);
    c.edit(ini);
    EXPECT_EQ(ini.Text(), c.after);
    // A rewrite read back rewrites to the same bytes.
    EXPECT_EQ(IniFile(ini.Text()).Text(), ini.Text());
  }
}

// Past 16 lines a section is searched through an index: a repeated key must
// still mean its first line, for reading and writing alike.
TEST(IniFile, LargeSectionWithARepeatedKey) {
  // Builds 26 lines, 24 numbered ones and two spellings of the same key, which is past the limit
  // of 16. The argument sets the first of the two, so text("changed") is the expected file after
  // the write, with "second" untouched.
  auto text = [](const std::string& first) {
    std::string t = "[A]\r\n";
    for (int i = 0; i < 24; ++i) {
      if (i == 5) t += "Key=" + first + "\r\n";
      if (i == 20) t += "key=second\r\n";
      t += "x" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    }
    return t + "\r\n";
  };
  IniFile ini(text("first"));
  // This read comes before the write on purpose: the write then has to work with look-up data that
  // already exists.
  EXPECT_EQ(ini.ReadString("a", "KEY", ""), "first");
  ini.WriteString("A", "key", "changed");
  EXPECT_EQ(ini.Text(), text("changed"));
  EXPECT_EQ(ini.ReadString("A", "key", ""), "changed");
  EXPECT_EQ(ini.ReadString("A", "x23", ""), "23");
}

TEST(IniFile, SurvivesBinaryJunkAndHugeLines) {
  std::string junk;
  // 7919 is odd, so the low byte runs through all 256 values before repeating, 16 times over in
  // 4096 bytes. NULs, brackets, line ends and high bytes therefore all occur.
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) & 0xFF));
  IniFile a(junk);
  EXPECT_EQ(IniFile(a.Text()).Text(), a.Text());

  // The value is 1,048,576 characters long. The key after it, without a final line end, shows that
  // parsing goes on correctly past the huge line.
  std::string huge = "[A]\r\nbig=" + std::string(1 << 20, 'x') + "\r\nk=v";
  IniFile b(huge);
  EXPECT_EQ(b.ReadString("A", "big", "").size(), 1u << 20);
  EXPECT_EQ(b.ReadString("A", "k", ""), "v");
}

// The dot in the folder "a.b" is no extension, so only the part after the last backslash counts.
// Upper-casing changes ASCII letters and leaves the byte 0xE9 as it is.
TEST(Text, ExtractFileExtAndUpper) {
  EXPECT_EQ(ExtractFileExt("C:\\a.b\\pkg.LmfWidget"), ".LmfWidget");
  EXPECT_EQ(ExtractFileExt("C:\\a.b\\noext"), "");
  EXPECT_EQ(UpperAscii("c:\\Prog\xE9s\\"), "C:\\PROG\xE9S\\");
}

}  // namespace
}  // namespace lmf
