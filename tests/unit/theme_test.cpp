// The theme file: what loading makes of it, what saving writes, and the
// photos' clone and close requests.
#include <gtest/gtest.h>

#include <random>

#include "settings/ini_file.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/theme_fixture.h"
#include "themes/theme.h"
#include "widgets/running_photos.h"
#include "widgets/plugin_calls.h"

namespace lmf {
namespace {

using test::FakeHost;
using test::FakeWidgetLibraries;

using test::kTheme;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Theme : public test::ThemeFixture {};

// Fields end with "/" and the seventh holds the position as numbers that each end with "|".
// Without a complete, non-blank seventh field the result is 200, 200. Once that field exists, a
// number that is unreadable or not closed by "|" counts as 0, so "35|40/" gives 35 and 0.
TEST(ParseFormState, Examples) {
  struct Case {
    const char* text;
    int left, top;
  } const cases[] = {
      {"1/255/0/0/0/1/200|200|128|128/", 200, 200},
      {"1/255/0/0/0/1/35|-4|128|128/", 35, -4},
      {"1/255/0/0/0/1/35|-4|128|128", 200, 200},  // seventh field not ended by "/"
      {"1/255/0/0/0/1/35|40/", 35, 0},
      {"1/255/0/0/0/1/35/", 0, 0},
      {"", 200, 200},
      {"   ", 200, 200},
      {"1/2/3/", 200, 200},           // fewer than seven fields
      {"1/255/0/0/0/1//", 200, 200},  // empty seventh field
      {"1/255/0/0/0/1/abc|9|/", 0, 9},
      {"1/255/0/0/0/1/99999999999|7|/", 0, 7},  // not a 32-bit number
      {"1/255/0/0/0/1/|5|/", 0, 5},
      {"1/255/0/0/0/1/12|34|56/extra/fields/", 12, 34},
      {"a/b/c/d/e/f/g/1|2|/", 0, 0},  // the seventh field is "g"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseFormState(c.text), std::make_pair(c.left, c.top));
  }
}

// The header counts three photos but section 1 is absent. The gap must keep its place in the list,
// filled with default values, so that photo 2 still matches its section number.
TEST_F(Theme, LoadsEveryCountedPhotoEvenWithoutItsSection) {
  Widget("Clock", "clock.dll");
  // A "|" in Notes stands for a line break, so "a|b" loads as two lines.
  h.files.Put(kTheme, Header(3) + Photo(0, "Clock", "clock.dll", "Notes=a|b\r\nVersion=7\r\nAuthor=Eve\r\n") +
                          Photo(2, "Clock", "clock.dll"));
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");

  auto& list = h.p.photos.List();
  // ASSERT, because the checks below index up to list[2].
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->IniPath, "C:\\APP\\plugins\\Clock\\FRIMLET.ini");
  EXPECT_EQ(list[0]->DllPath, "C:\\APP\\Res\\Dll\\clock.dll");
  EXPECT_EQ(list[0]->Notes, "a\r\nb");
  EXPECT_EQ(list[0]->Version, 7);
  EXPECT_EQ(list[0]->Author, "Eve");
  const TPluginDllInfo& hole = *list[1];
  EXPECT_EQ(hole.Name, "unknow");
  EXPECT_EQ(hole.Author, "unknow");
  EXPECT_EQ(hole.Notes, " ");
  EXPECT_EQ(hole.Version, 100);
  EXPECT_EQ(hole.IniPath, "");
  EXPECT_EQ(hole.DllPath, "");
  // The rows run parallel to the list, so the photo without a section has its row too.
  EXPECT_EQ(h.p.photos.Rows(), (std::vector<std::string>{"Clock", "unknow", "Clock"}));
  EXPECT_EQ(h.p.theme.ThemeAuthor, "Bob");
  EXPECT_EQ(h.p.theme.ThemeVersion, 130);

  // Loading starts nothing; starting passes over the photo without files.
  EXPECT_TRUE(h.widgets.calls.empty());
  h.p.photos.StartAll();
  auto inits = h.widgets.CallsOf(Export::InitPlugin);
  ASSERT_EQ(inits.size(), 2u);
  // The index given to a widget is its list position. The gap is not started but still counts, so
  // the second start gets 2 and not 1.
  EXPECT_EQ(inits[0].init.index, 0);
  EXPECT_EQ(inits[1].init.index, 2);
  for (const auto& c : inits) {
    EXPECT_FALSE(c.init.isNew);
    // The photo sections have no FormState, so both start at the default position.
    EXPECT_EQ(c.init.left, 200);
    EXPECT_EQ(c.init.top, 200);
    EXPECT_EQ(c.init.themeName, "Default.lmfTheme");
  }
  EXPECT_EQ(hole.DllHandle.Handle(), 0u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Theme, MissingFileIsAnEmptyThemeCreatedAtTheNextSave) {
  // A leftover photo from before the load, to prove that loading replaces the list instead of
  // adding to it.
  h.p.photos.List().push_back(std::make_unique<TPluginDllInfo>());
  LoadTheme(h.p.photos, h.p.themeFile, "Fresh.lmfTheme");
  EXPECT_EQ(h.p.cfg.curThemeName, "Fresh.lmfTheme");
  EXPECT_TRUE(h.p.photos.List().empty());
  EXPECT_TRUE(h.p.photos.Rows().empty());
  // With no file to read, the author falls back to the user's name and the version to 120.
  EXPECT_EQ(h.p.theme.ThemeAuthor, "alice");
  EXPECT_EQ(h.p.theme.ThemeVersion, 120);

  // Loading did not create the file; this save does. The last argument asks for no renumbering.
  SaveTheme(h.p.photos, h.p.themeFile, h.p.desk, "Fresh.lmfTheme", false);
  EXPECT_EQ(h.files.Get("C:\\APP\\Themes\\Fresh.lmfTheme"),
            "[Info]\r\nAuthor=alice\r\nGlimraVersion=120\r\nNumberOfFrimlet=0\r\n\r\n");
}

// Missing keys are added behind the existing ones. A key the program does not know, such as Skin,
// stays where it was.
TEST_F(Theme, HeaderKeysMissingFromTheFileAreWrittenAtTheNextSave) {
  h.files.Put(kTheme, "[Info]\r\nNumberOfFrimlet=0\r\nSkin=blue\r\n");
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  SaveTheme(h.p.photos, h.p.themeFile, h.p.desk, "Default.lmfTheme", false);
  EXPECT_EQ(h.files.Get(kTheme),
            "[Info]\r\nNumberOfFrimlet=0\r\nSkin=blue\r\nAuthor=alice\r\nGlimraVersion=120\r\n\r\n");
}

// The two saves must match each other byte for byte, but not the hand-made input: its comment line
// is lost in the first save, while the values of every section stay the same.
TEST_F(Theme, SavingTwiceWritesTheSameBytesAndLeavesPhotoSectionsAlone) {
  Widget("Clock", "clock.dll");
  const std::string photo0 = Photo(0, "Clock", "clock.dll", "FormState=1/255/0/0/0/1/5|6|7|8/\r\nOwn=x\r\n");
  h.files.Put(kTheme, "; made by hand\r\n" + Header(2) + photo0 + "[Extra]\r\nk=v\r\n\r\n" +
                          Photo(1, "Clock", "clock.dll"));
  // Parsed before the save, so the sections are compared as values and not by their layout in the
  // file.
  const IniFile before = File();
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  SaveTheme(h.p.photos, h.p.themeFile, h.p.desk, "Default.lmfTheme", false);
  const std::string first = h.files.Get(kTheme);
  SaveTheme(h.p.photos, h.p.themeFile, h.p.desk, "Default.lmfTheme", false);
  EXPECT_EQ(h.files.Get(kTheme), first);
  for (const char* s : {"frimlet-0", "frimlet-1", "Extra", "Info"})
    EXPECT_EQ(File().SectionValues(s), before.SectionValues(s)) << s;
  EXPECT_EQ(first.find("; made by hand"), std::string::npos);
}

TEST_F(Theme, AFailedSaveIsSilentAndRenumbersNothing) {
  Widget("Clock", "clock.dll");
  const std::string text = Header(1) + Photo(0, "Clock", "clock.dll");
  h.files.Put(kTheme, text);
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  h.p.photos.StartAll();
  // The list now holds two photos while the file says one, so this save really has to write.
  h.p.photos.List().push_back(std::make_unique<TPluginDllInfo>());  // a count to write
  // The fake is given the path in lower case.
  h.files.failWrites.insert("c:\\app\\themes\\default.lmftheme");
  // Renumbering is asked for, yet no photo is told a number, because the write fails. Otherwise
  // the photos would use numbers that the file does not have.
  SaveTheme(h.p.photos, h.p.themeFile, h.p.desk, "Default.lmfTheme", true);
  EXPECT_EQ(h.files.Get(kTheme), text);
  EXPECT_TRUE(h.widgets.CallsOf(Export::ChangePluginListNum).empty());
  EXPECT_TRUE(Boxes().empty());

  // No Themes folder at all: the same.
  FakeHost bare;
  bare.p.theme.ThemeAuthor = "x";
  SaveTheme(bare.p.photos, bare.p.themeFile, bare.p.desk, "Default.lmfTheme", true);
  EXPECT_FALSE(bare.files.Has(kTheme));
  EXPECT_TRUE(bare.prompts.boxes.empty());
}

// The fault of photo 0 must not keep the later photos from their numbers, so the error is passed
// on only after all have been told.
TEST_F(Theme, RenumberingTellsEveryLoadedPhotoItsPositionEvenPastAFault) {
  Widget("A", "a.dll").faults[Export::ChangePluginListNum] = "Access violation in a.dll";
  Widget("B", "b.dll");
  // gone.dll is not installed, so photo 1 is never loaded and gets no call. It still takes up
  // position 1, which is why B is told 2.
  h.files.Put(kTheme, Header(3) + Photo(0, "A", "a.dll") + Photo(1, "Gone", "gone.dll") + Photo(2, "B", "b.dll"));
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  h.p.photos.StartAll();
  auto& list = h.p.photos.List();
  // The caller does learn of the fault, but only when the renumbering is through.
  EXPECT_THROW(SaveTheme(h.p.photos, h.p.themeFile, h.p.desk, "Default.lmfTheme", true), WidgetFault);
  auto told = h.widgets.CallsOf(Export::ChangePluginListNum);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].pluginId, list[0]->PluginID);
  EXPECT_EQ(told[0].arg, 0);
  EXPECT_EQ(told[1].pluginId, list[2]->PluginID);
  EXPECT_EQ(told[1].arg, 2);
  EXPECT_EQ(File().ReadInteger("Info", "NumberOfFrimlet", -1), 3);
}

// A count above the bound is cut to kMaxPhotosPerTheme, as 1001 shows from just over it. A count
// that is negative, unreadable or beyond 32 bits gives no photos.
TEST_F(Theme, BadFilesLoadInBoundedTimeAndMemory) {
  // The fixed seed makes the noise the same in every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string binary(256 * 1024, '\0');
  for (char& c : binary) c = static_cast<char>(rng());
  // The leading line break puts [Info] at the start of a line of its own, so that it is recognised
  // as a section.
  binary.insert(1000, "\n[Info]\nNumberOfFrimlet=2000000000\n");  // a count hidden in the noise
  struct Case {
    const char* name;
    std::string text;
    size_t photos;
  } const cases[] = {
      {"two billion", "[Info]\r\nNumberOfFrimlet=2000000000\r\n", kMaxPhotosPerTheme},
      {"largest integer in hex", "[Info]\r\nNumberOfFrimlet=0x7FFFFFFF\r\n", kMaxPhotosPerTheme},
      {"one over the bound", "[Info]\r\nNumberOfFrimlet=1001\r\n", kMaxPhotosPerTheme},
      {"negative", "[Info]\r\nNumberOfFrimlet=-7\r\n", 0},
      {"junk", "[Info]\r\nNumberOfFrimlet=lots\r\n", 0},
      {"beyond 32 bits", "[Info]\r\nNumberOfFrimlet=99999999999999\r\n", 0},
      {"no Info section", "[frimlet-0]\r\nName=x\r\n", 0},
      {"unclosed section", "[Info\r\nNumberOfFrimlet=3\r\n", 0},
      {"binary", binary, kMaxPhotosPerTheme},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.files.Put(kTheme, c.text);
    LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
    // All rows share one host, so the zero rows also show that the photos of the previous load are
    // gone.
    EXPECT_EQ(h.p.photos.List().size(), c.photos);
    EXPECT_EQ(h.p.photos.Rows().size(), c.photos);
    h.p.photos.StartAll();  // nothing there to start
    EXPECT_TRUE(h.widgets.calls.empty());
    EXPECT_TRUE(Boxes().empty());
  }
  // The count written back is the count held.
  h.files.Put(kTheme, "[Info]\r\nNumberOfFrimlet=2000000000\r\n");
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  SaveTheme(h.p.photos, h.p.themeFile, h.p.desk, "Default.lmfTheme", false);
  // The huge number is replaced in the file, so the next load reads a count that agrees with the
  // photos held.
  EXPECT_EQ(File().ReadInteger("Info", "NumberOfFrimlet", -1), kMaxPhotosPerTheme);
}

// The clone is placed 20 right of and 20 below the stored position: 300, 150 gives 320, 170, and
// the default 200, 200 gives 220, 220. At the upper limit of 2147483647 the sum stays there
// instead of overflowing, while a top of -5 still becomes 15.
TEST_F(Theme, CloneStartsANewPhotoBesideTheSource) {
  struct Case {
    const char* name;
    std::string extra;  // what the source photo wrote besides its description
    bool sectionWritten;
    int left, top;
  } const cases[] = {
      {"stored position", "FormState=1/255/0/0/0/1/300|150|128|128/\r\n", true, 320, 170},
      {"no FormState yet", "", true, 220, 220},
      {"no section yet", "", false, 220, 220},
      {"position at the edge of the number space", "FormState=1/255/0/0/0/1/2147483647|-5|/\r\n", true,
       2147483647, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.files = test::FakeFiles();  // a clean file system per case
    h.files.MakeFolder("C:\\APP\\Themes");
    // The widget log outlives the files, so it is cleared to keep the count of starts per case.
    h.widgets.calls.clear();
    Widget("Clock", "clock.dll");
    h.files.Put(kTheme, Header(1) + (c.sectionWritten ? Photo(0, "Clock", "clock.dll", c.extra) : ""));
    // A photo from an earlier session that has not written its section yet
    // still knows its description: take it from the installed widget.
    LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
    // This refers to the photo itself and not to its slot. The list owns photos through
    // unique_ptr, so `src` stays valid when ClonePhoto makes the list grow.
    auto& src = *h.p.photos.List()[0];
    src.IniPath = "C:\\APP\\plugins\\Clock\\FRIMLET.ini";
    src.Name = "Clock";
    src.DllName = "clock.dll";
    src.DllPath = "C:\\APP\\Res\\Dll\\clock.dll";
    h.p.photos.StartAll();

    // 100 names the first photo.
    ClonePhoto(h.p.photos, h.p.themeFile, 100);
    auto& list = h.p.photos.List();
    ASSERT_EQ(list.size(), 2u);
    auto inits = h.widgets.CallsOf(Export::InitPlugin);
    // The first start is the source's from StartAll, the second the clone's; only the clone is
    // marked as new.
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_TRUE(inits[1].init.isNew);
    EXPECT_EQ(inits[1].init.index, 1);
    EXPECT_EQ(inits[1].init.left, c.left);
    EXPECT_EQ(inits[1].init.top, c.top);
    EXPECT_EQ(inits[1].init.iniPath, src.IniPath);
    EXPECT_NE(list[1].get(), list[0].get());
    EXPECT_EQ(list[1]->DllPath, src.DllPath);
    // The clone has a library handle of its own, so the two photos do not share one.
    EXPECT_NE(list[1]->DllHandle.Handle(), list[0]->DllHandle.Handle());
    // The file held 1 before. ClonePhoto writes the new count itself, with no separate save.
    EXPECT_EQ(File().ReadInteger("Info", "NumberOfFrimlet", -1), 2);
    EXPECT_EQ(h.p.photos.Rows().size(), 2u);
  }
}

TEST_F(Theme, RequestsNamingNoPhotoTouchNothing) {
  Widget("Clock", "clock.dll");
  h.files.Put(kTheme, Header(2) + Photo(0, "Clock", "clock.dll") + Photo(1, "Clock", "clock.dll"));
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  h.p.photos.StartAll();
  // Loading and starting leave entries in these logs, so they are emptied before the requests; the
  // widget calls are compared with a baseline instead.
  h.files.reads.clear();
  h.files.writes.clear();
  const size_t calls = h.widgets.calls.size();
  // The two photos answer to 100 and 101. The values tried include both direct neighbours, 99 and
  // 102, as well as zero and the largest possible number.
  for (std::uintptr_t w : {std::uintptr_t{0}, std::uintptr_t{99}, std::uintptr_t{102}, std::uintptr_t{103},
                           ~std::uintptr_t{0}}) {
    ClosePhoto(h.p.photos, w);
    ClonePhoto(h.p.photos, h.p.themeFile, w);
  }
  EXPECT_EQ(h.p.photos.List().size(), 2u);
  EXPECT_EQ(h.widgets.calls.size(), calls);
  // Not even a read may happen, so the photo has to be looked up before any file is opened.
  EXPECT_TRUE(h.files.reads.empty());
  EXPECT_TRUE(h.files.writes.empty());
}

// Closing 101 takes out the second photo, its row and its exit call together, and writes the
// lowered count to the theme file at once.
TEST_F(Theme, CloseRequestRemovesThePhoto) {
  Widget("Clock", "clock.dll");
  h.files.Put(kTheme, Header(2) + Photo(0, "Clock", "clock.dll") + Photo(1, "Clock", "clock.dll"));
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  h.p.photos.StartAll();
  ClosePhoto(h.p.photos, 101);
  EXPECT_EQ(h.p.photos.List().size(), 1u);
  EXPECT_EQ(h.p.photos.Rows().size(), 1u);
  EXPECT_EQ(File().ReadInteger("Info", "NumberOfFrimlet", -1), 1);
  auto exits = h.widgets.CallsOf(Export::ExitPlugin);
  ASSERT_EQ(exits.size(), 1u);
  // The exit carries 1, which fits the second photo; the first would have been 0.
  EXPECT_EQ(exits[0].arg, 1);
}

}  // namespace
}  // namespace lmf
