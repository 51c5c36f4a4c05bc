// The widget authors' section helper (sdk/lumifold_section.h): the splice of
// one section into a hand-edited theme file, the write beside and rename over
// on real files, and the saved place.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "lumifold_section.h"

namespace {

// The body has no header line: WithSection is given the name separately and writes the header
// itself, which is why kNew is what the results contain.
const std::string kBody = "FormState=1/255/0/0/0/1/10|20|128|128/\r\nName=Clock\r\n";
const std::string kNew = "[frimlet-0]\r\n" + kBody;

struct SpliceCase {
  const char* what;
  std::string before;
  std::string after;
};

TEST(SectionSplice, ReplacesOnlyItsSectionAndKeepsEveryOtherByte) {
  // A section runs from its header to the next one, but blank lines at its end belong to the file
  // and stay. In the first case `old` and `spaced` go, while the two blank lines before
  // [frimlet-1] remain. A missing section is added at the end, after a line end if the file lacks
  // one. A header found in another spelling is replaced by the given one.
  const SpliceCase cases[] = {
      {"in the middle, among comments, blanks and LF-only lines",
       "; my desktop\r\n[Info]\r\nNumberOfFrimlet=2\n\r\n[frimlet-0]\r\nold=1\r\n  spaced = yes \r\n\r\n\r\n"
       "[frimlet-1]\r\n; keep me\r\nx = 1\n",
       "; my desktop\r\n[Info]\r\nNumberOfFrimlet=2\n\r\n" + kNew + "\r\n\r\n[frimlet-1]\r\n; keep me\r\nx = 1\n"},
      {"its own comment lines go with it", "[frimlet-0]\r\n; mine\r\nold=1\r\n; still mine\r\n[Info]\r\n",
       kNew + "[Info]\r\n"},
      {"missing, the file ending without a line end",
       "[Info]\r\nNumberOfFrimlet=1", "[Info]\r\nNumberOfFrimlet=1\r\n" + kNew},
      {"missing, the file ending with blank lines", "[Info]\r\n\r\n\r\n", "[Info]\r\n\r\n\r\n" + kNew},
      {"last, without a line end", "[Info]\r\n\r\n[frimlet-0]\r\nold=1", "[Info]\r\n\r\n" + kNew},
      {"twice: the first is the one readers take, the second stays",
       "[frimlet-0]\r\nold=1\r\n\r\n[Info]\r\n[frimlet-0]\r\nold=2\r\n",
       kNew + "\r\n[Info]\r\n[frimlet-0]\r\nold=2\r\n"},
      {"spelt in other case and with blanks inside the brackets", "[Info]\r\n[ FRIMLET-0 ] \r\nold=1\r\n[x]\r\n",
       "[Info]\r\n" + kNew + "[x]\r\n"},
      {"names that only begin alike are other sections", "[frimlet-01]\r\na=1\r\n[frimlet-0x]\r\nb=2\r\n",
       "[frimlet-01]\r\na=1\r\n[frimlet-0x]\r\nb=2\r\n" + kNew},
      {"an empty file", "", kNew},
      {"a file of blank lines only", "\r\n\r\n", "\r\n\r\n" + kNew},
  };
  // Whole strings are compared, so a changed line end fails as surely as a changed value.
  for (const SpliceCase& c : cases)
    EXPECT_EQ(lmf_section::WithSection(c.before, "frimlet-0", kBody), c.after) << c.what;
}

TEST(SavedPlace, ReadFromFormStateAsWrittenAndRefusedWhenMalformed) {
  lmf_section::SavedPlace place;
  // The second field is the alpha and the last holds left|top|width|height. A negative left is
  // valid: a monitor to the left of the primary one has such coordinates.
  ASSERT_TRUE(lmf_section::ParseFormState("1/180/0/0/0/1/-1200|40|210|86/", place));
  EXPECT_EQ(place.alpha, 180);
  EXPECT_EQ(place.left, -1200);
  EXPECT_EQ(place.top, 40);
  EXPECT_EQ(place.width, 210);
  EXPECT_EQ(place.height, 86);
  EXPECT_EQ(lmf_section::FormState(place), "1/180/0/0/0/1/-1200|40|210|86/");
  // An alpha beyond the range is limited, not refused: 999 becomes 255.
  ASSERT_TRUE(lmf_section::ParseFormState("1/999/0/0/0/1/1|2|3|4/", place));
  EXPECT_EQ(place.alpha, 255);
  for (const char* bad : {"", "1/255/0/0/0/1/200|200/", "1/255/0/0/0/1/a|b|c|d/", "garbage"}) {
    // A new place for each text, with its default left of 200, shows that a refused text leaves
    // the caller's value as it was.
    lmf_section::SavedPlace untouched;
    EXPECT_FALSE(lmf_section::ParseFormState(bad, untouched)) << bad;
    EXPECT_EQ(untouched.left, 200) << bad;
  }
}

class SectionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process ID keeps test programs running at the same time out of each other's folder.
    // GetTempPathA already ends its path with a backslash.
    folder_ = std::string(temp) + "lmf-section-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    theme_ = folder_ + "Demo.lmfTheme";
  }
  void TearDown() override {
    DeleteFileA(theme_.c_str());
    // RemoveDirectoryA takes only an empty folder, so a temporary file left by a failed test has
    // to go first.
    DeleteFileA((theme_ + ".tmp~").c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  std::string Read() {
    std::string data;
    bool missing = false;
    lmf_section::ReadWholeFile(theme_, data, missing);
    return data;
  }
  // ASSERT_TRUE leaves only this helper; a test goes on after a failed Write, though it is marked
  // as failed.
  void Write(const std::string& data) { ASSERT_TRUE(lmf_section::PutFileInPlace(theme_, data)); }
  bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  std::string folder_, theme_;
};

TEST_F(SectionFile, WrittenBesideAndRenamedOverThenReadBack) {
  // Missing: made with the section alone.
  ASSERT_TRUE(lmf_section::WriteSection(theme_, "frimlet-0", {{"FormState", "1/200/0/0/0/1/5|6|7|8/"}, {"Mine", "a b"}}));
  EXPECT_EQ(Read(), "[frimlet-0]\r\nFormState=1/200/0/0/0/1/5|6|7|8/\r\nMine=a b\r\n");
  // Puts the section between others, with an LF-only line at the end, to show on a real file that
  // its surroundings survive.
  Write("[Info]\r\nNumberOfFrimlet=1\r\n\r\n" + Read() + "\r\n[Tail]\n");
  // The section is replaced as a whole, not merged key by key: "Mine" is not passed again, so it
  // is gone and ReadKey falls back to "none" below.
  ASSERT_TRUE(lmf_section::WriteSection(theme_, "frimlet-0", {{"FormState", "1/255/0/0/0/1/9|9|9|9/"}}));
  EXPECT_EQ(Read(), "[Info]\r\nNumberOfFrimlet=1\r\n\r\n[frimlet-0]\r\nFormState=1/255/0/0/0/1/9|9|9|9/\r\n\r\n[Tail]\n");
  EXPECT_FALSE(Exists(theme_ + ".tmp~"));

  // Read back at once, though the file was replaced within the same tick.
  lmf_section::SavedPlace place;
  ASSERT_TRUE(lmf_section::ReadSavedPlace(theme_, "frimlet-0", place));
  EXPECT_EQ(place.left, 9);
  EXPECT_EQ(lmf_section::ReadKey(theme_, "frimlet-0", "Mine", "none"), "none");
  ASSERT_TRUE(lmf_section::WriteSection(theme_, "frimlet-0", {{"Mine", "again"}}));
  EXPECT_EQ(lmf_section::ReadKey(theme_, "frimlet-0", "Mine", "none"), "again");
  // The last write left out FormState, so the section exists but holds no place to read.
  EXPECT_FALSE(lmf_section::ReadSavedPlace(theme_, "frimlet-0", place));
}

TEST_F(SectionFile, AFileThatCannotBeReadIsLeftAlone) {
  Write("[Info]\r\nNumberOfFrimlet=1\r\n");
  // Share mode 0 refuses every other open, so WriteSection cannot read the old text. Taking that
  // for an empty file would lose [Info].
  HANDLE locked = CreateFileA(theme_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(lmf_section::WriteSection(theme_, "frimlet-0", {{"Name", "x"}}));
  // Read() opens the same file and would be refused as well while this handle is open.
  CloseHandle(locked);
  EXPECT_EQ(Read(), "[Info]\r\nNumberOfFrimlet=1\r\n");
  EXPECT_FALSE(Exists(theme_ + ".tmp~"));
}

TEST_F(SectionFile, ATargetHeldOpenForAMomentIsReplacedOnceLetGo) {
  Write("[Info]\r\n");
  // Open for reading without sharing deletion, as a scanner might: the
  // rename over it fails until it is closed.
  HANDLE held = CreateFileA(theme_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Lets go after 100 ms, while WriteSection is at work on the main thread, so the write succeeds
  // only if it keeps trying for at least that long.
  std::thread release([held] {
    Sleep(100);
    CloseHandle(held);
  });
  const bool written = lmf_section::WriteSection(theme_, "frimlet-0", {{"Name", "x"}});
  // Joined before the result is checked: destroying a std::thread that is still joinable ends the
  // whole program.
  release.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(Read(), "[Info]\r\n[frimlet-0]\r\nName=x\r\n");
}

}  // namespace
