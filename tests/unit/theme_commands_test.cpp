// The Themes submenu's commands and the new-theme dialog's behaviour.
#include <gtest/gtest.h>

#include "settings/ini_file.h"
#include "settings/message_boxes.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/theme_fixture.h"
#include "themes/UntNewTheme.h"
#include "themes/theme.h"
#include "themes/theme_commands.h"
#include "widgets/running_photos.h"

namespace lmf {
namespace {

using test::FakeNewThemeView;
using test::kTheme;

// Adds two things to the shared fixture: a running theme to act on, and a script for the new-theme
// dialog that plays when a command opens it.
class ThemeCommands : public test::ThemeFixture {
 protected:
  // Two running photos of the current theme.
  void TwoPhotos() {
    // The order matters: the widget must be installed and the theme file written before LoadTheme
    // reads it, and StartAll can only start what was loaded.
    Widget("Clock", "clock.dll");
    h.files.Put(kTheme, Header(2) + Photo(0, "Clock", "clock.dll") + Photo(1, "Clock", "clock.dll"));
    LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
    h.p.photos.StartAll();
    // Drops the calls made while starting, so that tests count only what their command causes.
    h.widgets.calls.clear();
  }
  // The user types `name` (and `author`) and then does `act` to the form.
  void Dialog(const std::string& name, std::function<void(NewThemeForm&, FakeNewThemeView&)> act,
              const char* author = nullptr) {
    // The script runs later, when ThemeMenuClick opens the dialog and Dialog has already returned,
    // so everything is captured by copy. For `author` only the pointer is copied, so pass a
    // literal or other text that outlives the command.
    h.dialogs.onNewTheme = [=](NewThemeForm& form, FakeNewThemeView& view) {
      view.name = name;
      // A null author leaves the field as the dialog filled it in.
      if (author) view.author = author;
      act(form, view);
    };
  }
  static void PressEnter(NewThemeForm& f, FakeNewThemeView& v) { f.FormKeyDown(v, 13); }
  std::string Config() const { return h.files.Get("C:\\APP\\config.ini"); }
};

// Closing saves without telling the photos new numbers, then fades and exits each of them.
TEST_F(ThemeCommands, CloseCurrentThemeSavesFadesAndStops) {
  TwoPhotos();
  h.p.themes.CloseCurrentTheme();
  auto fades = h.widgets.CallsOf(Export::AlphaOutPlugin);
  ASSERT_EQ(fades.size(), 2u);
  for (const auto& c : fades) EXPECT_EQ(c.arg, 255);
  EXPECT_EQ(h.widgets.CallsOf(Export::ExitPlugin).size(), 2u);
  EXPECT_TRUE(h.widgets.CallsOf(Export::ChangePluginListNum).empty());  // saved without renumbering
  EXPECT_TRUE(h.p.photos.List().empty());
  // The count is still 2 although the list is now empty. Saving after the photos were removed
  // would have written 0.
  EXPECT_EQ(IniFile(h.files.Get(kTheme)).ReadInteger("Info", "NumberOfFrimlet", -1), 2);
}

// Only the file name of the answer is used: "D:\\elsewhere\\MyTheme.lmfTheme" becomes
// MYTHEME.LMFTHEME, looked up in the Themes folder.
TEST_F(ThemeCommands, OpenTakesTheUpperCasedNameFromThemesFolder) {
  TwoPhotos();
  h.dialogs.answer = "D:\\elsewhere\\MyTheme.lmfTheme";
  h.p.themes.ThemeMenuClick(kThemeOpen, "Open...");
  ASSERT_EQ(h.dialogs.opens.size(), 1u);
  const FileDialogOptions& o = h.dialogs.opens[0];
  EXPECT_EQ(o.folder, "C:\\APP\\Themes\\");
  EXPECT_EQ(o.title, "Please select Themes file...");
  EXPECT_EQ(o.filter, "Themes file(*.lmfTheme)|*.lmfTheme");
  EXPECT_EQ(o.defaultExt, "lmfTheme");
  EXPECT_EQ(h.p.cfg.curThemeName, "MYTHEME.LMFTHEME");
  // No such file exists in the Themes folder, so the switch ends with an empty theme after the two
  // old photos have faded out.
  EXPECT_TRUE(h.p.photos.List().empty());
  EXPECT_EQ(h.widgets.CallsOf(Export::AlphaOutPlugin).size(), 2u);
  EXPECT_NE(Config().find("curThemeName=MYTHEME.LMFTHEME"), std::string::npos);
}

// Neither an answer nor a dialog script is set, which the fakes treat as the user cancelling.
TEST_F(ThemeCommands, CancelledDialogsChangeNothing) {
  TwoPhotos();
  for (int tag : {kThemeOpen, kThemeNew, kThemeMakePackage}) h.p.themes.ThemeMenuClick(tag, "");
  EXPECT_EQ(h.p.photos.List().size(), 2u);
  EXPECT_TRUE(h.widgets.calls.empty());
  EXPECT_EQ(h.p.cfg.curThemeName, "Default.lmfTheme");
  // The settings file is not even created, so a cancelled command writes no settings.
  EXPECT_FALSE(h.files.Has("C:\\APP\\config.ini"));
}

// Unlike closing, the Save command tells each photo its position in the list, here 0 and 1, and
// writes the settings as well.
TEST_F(ThemeCommands, SaveRenumbersAndWritesTheSettings) {
  TwoPhotos();
  h.p.themes.ThemeMenuClick(kThemeSave, "Save");
  auto told = h.widgets.CallsOf(Export::ChangePluginListNum);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].arg, 0);
  EXPECT_EQ(told[1].arg, 1);
  EXPECT_NE(Config().find("curThemeName=Default.lmfTheme"), std::string::npos);
}

// The typed name gets ".lmfTheme" appended and keeps its letter case, unlike a name taken from the
// Open dialog.
TEST_F(ThemeCommands, NewMakesAnEmptyThemeAndSwitchesToIt) {
  TwoPhotos();
  Dialog("Holiday", [](NewThemeForm& f, FakeNewThemeView& v) { f.bt_OKClick(v); }, "Ann");
  h.p.themes.ThemeMenuClick(kThemeNew, "New");
  IniFile made(h.files.Get("C:\\APP\\Themes\\Holiday.lmfTheme"));
  // Info is the only section, so none of the previous theme's photos are carried over.
  EXPECT_EQ(made.SectionNames(), std::vector<std::string>{"Info"});
  EXPECT_EQ(made.ReadString("Info", "Author", ""), "Ann");
  EXPECT_EQ(made.ReadInteger("Info", "GlimraVersion", 0), 130);  // the previous theme's
  EXPECT_EQ(made.ReadInteger("Info", "NumberOfFrimlet", -1), 0);
  EXPECT_EQ(h.p.cfg.curThemeName, "Holiday.lmfTheme");
  EXPECT_TRUE(h.p.photos.List().empty());
  EXPECT_EQ(h.widgets.CallsOf(Export::ExitPlugin).size(), 2u);
  EXPECT_NE(Config().find("curThemeName=Holiday.lmfTheme"), std::string::npos);
}

// No author is typed here, so the view still holds the user name that the dialog started with.
TEST_F(ThemeCommands, NewThemeDialogStartsWithTheUserAndFocusesTheName) {
  Dialog(" Holiday", PressEnter);
  h.p.themes.ThemeMenuClick(kThemeNew, "New");
  EXPECT_EQ(h.dialogs.view.author, "alice");
  EXPECT_GE(h.dialogs.view.nameFocused, 1);
  // Blanks are kept; the empty name is accepted too.
  EXPECT_TRUE(h.files.Has("C:\\APP\\Themes\\ Holiday.lmfTheme"));
  // The second round runs on the same host. An empty name leaves just the extension, ".lmfTheme",
  // as the file name.
  Dialog("", PressEnter);
  h.p.themes.ThemeMenuClick(kThemeNew, "New");
  EXPECT_EQ(h.p.cfg.curThemeName, ".lmfTheme");
}

// Each forbidden character is tried alone between two letters, as in "a/b", so one is enough for a
// refusal wherever it stands in the list.
TEST_F(ThemeCommands, ForbiddenCharactersKeepTheDialogOpen) {
  const std::string message = std::string("Please retry,Do not use these words\xEF\xBC\x9A") + "\r" +
                              " \\ / : * ? \" < > | ";
  for (char c : std::string("/\\:*?\"<>|")) {
    SCOPED_TRACE(std::string(1, c));
    // The checks sit inside the script because they concern the dialog while it is still open. A
    // modalResult of 0 means that it has not ended, and the focus count of at least 2 covers the
    // opening and the return to the name after the refusal.
    Dialog(std::string("a") + c + "b", [](NewThemeForm& f, FakeNewThemeView& v) {
      f.bt_OKClick(v);
      int focused = v.nameFocused;
      EXPECT_EQ(v.modalResult, 0);
      EXPECT_GE(focused, 2);
    });
    h.p.themes.ThemeMenuClick(kThemeNew, "New");
    ASSERT_EQ(h.dialogs.view.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.view.boxes[0], message);
    EXPECT_EQ(h.dialogs.view.boxFlags[0], win::kMbIconInformation | win::kMbOk | win::kMbTopmost);
  }
  // Checked once after the loop: one accepted name in any pass would have changed the current
  // theme.
  EXPECT_EQ(h.p.cfg.curThemeName, "Default.lmfTheme");
}

TEST_F(ThemeCommands, ExistingNamesAreRefused) {
  // Each existing theme holds a photo, so there is something to lose if a new empty theme were
  // written over it.
  h.files.Put("C:\\APP\\Themes\\Holiday.lmfTheme", "[Info]\r\nNumberOfFrimlet=1\r\n[frimlet-0]\r\nName=x\r\n");
  h.files.Put("C:\\APP\\Themes\\ Beach .lmfTheme", "[Info]\r\nNumberOfFrimlet=1\r\n[frimlet-0]\r\nName=y\r\n");
  h.files.Put("C:\\APP\\Themes\\\xE9t\xE9.lmfTheme", "[Info]\r\nNumberOfFrimlet=1\r\n[frimlet-0]\r\nName=z\r\n");
  // Case, surrounding blanks, and (mended) the untrimmed name of a theme
  // whose file name has blanks: each would overwrite that theme's photos.
  // "\xC9t\xE9" is "\xE9t\xE9" with its first letter upper-cased (Windows-1252).
  for (const char* name : {"holiday", "  Holiday ", "HOLIDAY", " Beach ", "\xC9t\xE9", "\xC9T\xC9 "}) {
    SCOPED_TRACE(name);
    Dialog(name, PressEnter);
    h.p.themes.ThemeMenuClick(kThemeNew, "New");
    EXPECT_EQ(h.dialogs.view.boxes, std::vector<std::string>{"Already exists,Please input again."});
    EXPECT_EQ(h.dialogs.view.modalResult, 0);
  }
  // Reads the file back, because a box alone would not prove that the photo is still there.
  EXPECT_NE(h.files.Get("C:\\APP\\Themes\\ Beach .lmfTheme").find("Name=y"), std::string::npos);
  EXPECT_EQ(h.p.cfg.curThemeName, "Default.lmfTheme");
}

// Key 65 leaves modalResult at 0 and the dialog open; key 27 ends it with 2, and no theme file is
// made.
TEST_F(ThemeCommands, EscCancels) {
  Dialog("Holiday", [](NewThemeForm& f, FakeNewThemeView& v) {
    f.FormKeyDown(v, 65);  // other keys mean nothing
    EXPECT_EQ(v.modalResult, 0);
    f.FormKeyDown(v, 27);
  });
  h.p.themes.ThemeMenuClick(kThemeNew, "New");
  EXPECT_EQ(h.dialogs.view.modalResult, 2);
  EXPECT_FALSE(h.files.Has("C:\\APP\\Themes\\Holiday.lmfTheme"));
}

// The proposed name is the current theme's without its extension. The package takes in the theme
// file and the picture with the same base name, hence two entries.
TEST_F(ThemeCommands, MakePackageProposesTheBaseNameInPackageFolder) {
  h.files.Put(kTheme, "[Info]\r\n");
  h.files.Put("C:\\APP\\Themes\\Default.jpg", "jpg");
  h.dialogs.answer = "C:\\APP\\package\\Default.lmfThemePkg";
  h.p.themes.ThemeMenuClick(kThemeMakePackage, "Make package");
  ASSERT_EQ(h.dialogs.saves.size(), 1u);
  const FileDialogOptions& o = h.dialogs.saves[0];
  EXPECT_EQ(o.folder, "C:\\APP\\package\\");
  EXPECT_EQ(o.fileName, "Default");
  EXPECT_EQ(o.title, "Make current Themes to a Package...");
  EXPECT_EQ(o.filter, "Themes file (*.lmfThemePkg)|*.lmfThemePkg");
  EXPECT_EQ(o.defaultExt, "lmfThemePkg");
  auto archive = h.zip.Open(h.files.Get(h.dialogs.answer));
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->Entries().size(), 2u);
  EXPECT_TRUE(h.prompts.boxes.empty());
}

TEST_F(ThemeCommands, MakePackageWithShortOrNoThemeName) {
  h.files.Put("C:\\APP\\Themes\\.lmfTheme", "[Info]\r\n");
  h.dialogs.answer = "C:\\APP\\package\\p.lmfThemePkg";
  // The order counts: the first pass writes the package, and the second, with no theme name, must
  // leave that file as it is.
  for (const char* name : {".lmfTheme", ""}) {
    SCOPED_TRACE(name);
    h.p.cfg.curThemeName = name;
    // The fake collects every dialog, so the list is emptied to let each pass expect exactly one.
    h.dialogs.saves.clear();
    h.p.themes.ThemeMenuClick(kThemeMakePackage, "Make package");
    ASSERT_EQ(h.dialogs.saves.size(), 1u);
    EXPECT_EQ(h.dialogs.saves[0].fileName, "");
  }
  // The empty name packs nothing, so the package of ".lmfTheme" stands.
  auto archive = h.zip.Open(h.files.Get(h.dialogs.answer));
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->Entries()[0].name, "Themes/.lmfTheme");
  EXPECT_TRUE(h.prompts.boxes.empty());
}

TEST_F(ThemeCommands, ManageThemesOpensTheFolder) {
  h.p.themes.ThemeMenuClick(kThemeManage, "Manage Themes");
  EXPECT_EQ(h.shell.openedFolders, std::vector<std::string>{"C:\\APP\\Themes\\"});
}

// The menu text carries a "&" before the file name, which has to be removed before the file is
// looked up. If the file is gone, the running theme is left untouched.
TEST_F(ThemeCommands, ThemeItemSwitchesUnlessItsFileVanished) {
  TwoPhotos();
  h.p.themes.ThemeMenuClick(kThemeFile, "&Gone.lmfTheme");
  EXPECT_EQ(h.p.photos.List().size(), 2u);
  EXPECT_TRUE(h.widgets.calls.empty());

  h.files.Put("C:\\APP\\Themes\\Other.lmfTheme", Header(1) + Photo(0, "Clock", "clock.dll"));
  h.p.themes.ThemeMenuClick(kThemeFile, "&Other.lmfTheme");
  EXPECT_EQ(h.p.cfg.curThemeName, "Other.lmfTheme");
  // Two exits belong to the old theme and the single InitPlugin to the one photo of
  // Other.lmfTheme; the starts of the old photos were cleared in TwoPhotos.
  EXPECT_EQ(h.widgets.CallsOf(Export::ExitPlugin).size(), 2u);
  ASSERT_EQ(h.p.photos.List().size(), 1u);
  EXPECT_EQ(h.widgets.CallsOf(Export::InitPlugin).size(), 1u);
  h.p.themes.ThemeMenuClick(12, "x");  // other tags do nothing
  EXPECT_EQ(h.p.cfg.curThemeName, "Other.lmfTheme");
}

}  // namespace
}  // namespace lmf
