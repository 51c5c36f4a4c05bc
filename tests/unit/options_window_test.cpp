// The options window's handlers against in-memory controls: what takes effect
// at once, what waits for OK, and the photo list's commands.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

#include "desktop/desk_port.h"
#include "settings/config.h"
#include "settings/ini_file.h"
#include "settings/message_boxes.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/theme_fixture.h"
#include "themes/theme.h"
#include "ui/UntWidgetBar.h"
#include "ui/options_window.h"
#include "ui/photo_list.h"
#include "widgets/discovery.h"
#include "widgets/running_photos.h"

namespace lmf {
namespace {

using test::FakeHost;
using test::kTheme;
using C = OptionsControl;

// The key under which the log-on entry stands; the OK test puts a value there first and expects it
// gone once the box is off.
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The icon that turning the custom icon off loads when this file exists; without the file the tray
// keeps the icon it had.
constexpr char kSystray[] = "C:\\APP\\Res\\systray.ico";

// Chooses what the user picks in a popup menu and records what was offered.
class ChoosingMenus : public Menus {
 public:
  // Records the menu before answering, so a test can check the entries and the place after the
  // handler has already acted on the choice. The answer is the command id of the picked entry, not
  // its index: in the widget menu, 2 picks entries[1].
  int Popup(WindowHandle owner, const std::vector<MenuEntry>& entries, int x, int y) override {
    shown.push_back({entries, x, y});
    return answer;
  }
  struct Shown {
    std::vector<MenuEntry> entries;
    int x, y;
  };
  std::vector<Shown> shown;
  int answer = 0;
};

// One monitor, the photos' windows where they stand and the program in
// front; records which windows the desk hides and shows.
class DeskScreen : public DeskWindows {
 public:
  // The first rectangle is the whole monitor and the second is 40 pixels shorter at the bottom.
  // The full-screen case below uses a front window of exactly the first rectangle, 1920 by 1080.
  std::vector<Monitor> Monitors() override { return {Monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}}; }
  // Every window gets the same 200-pixel square, which overlaps the front window placed at (200,
  // 200) to (800, 600) in the hiding test. Handle 0 is reported as no window, though the rectangle
  // is filled in all the same.
  bool WindowRect(WindowHandle wnd, ScreenRect& rect) override {
    rect = ScreenRect{100, 100, 300, 300};
    return wnd != 0;
  }
  // Answered from the same set that SetHidden changes, so the desk sees the result of its own
  // earlier calls.
  bool IsVisible(WindowHandle wnd) override { return !hidden.count(wnd); }
  void Place(WindowHandle, const ScreenRect&) override {}
  void SetLevel(WindowHandle, PositionMode) override {}
  void RaiseNormal(WindowHandle) override {}
  // The set keeps the net state and not a list of calls: hiding a window twice leaves one entry,
  // and showing one that was not hidden changes nothing.
  void SetHidden(WindowHandle wnd, bool hide) override {
    if (hide) hidden.insert(wnd);
    else hidden.erase(wnd);
  }
  std::vector<TreeWindow> ShellTree() override { return {}; }
  // The handle is ignored, so whatever ForegroundChanged is given, the desk sees the window
  // described in the front field. Tests change that field and then report a change.
  FrontWindow Front(WindowHandle) override { return front; }
  ShellState UserState() override { return ShellState::Normal; }

  FrontWindow front;
  std::set<WindowHandle> hidden;
};

// A tray that refuses some files as no icon, or throws for them.
class PickyTray : public test::FakeTray {
 public:
  // The exception is tried first, then the refusal. Neither reaches FakeTray, so its iconPath
  // keeps the last icon that really loaded, and the tests read from it whether a failed load left
  // the old icon in place.
  bool LoadIconFile(const std::string& path) override {
    if (path == throwing) throw std::runtime_error("cannot read");
    if (path == refused) return false;
    return FakeTray::LoadIconFile(path);
  }
  std::string refused, throwing;
};

// Ties the handlers to one in-memory host. A test sets a control through w, calls the handler as
// the window would, and then reads the settings, files, tray or photo list back from h. The
// handlers take only the program state, so setting a control has no effect on the settings until
// its handler runs.
class OptionsWindowTest : public test::ThemeFixture {
 protected:
  // The menus and the tray replace the host's own before a test body runs, so each handler a test
  // calls already meets the recording ones.
  OptionsWindowTest() {
    h.p.ports.menus = &menus;
    h.p.ports.tray = &tray;
    // Needed by the handlers that ignore clicks while the window is hidden, such as the custom
    // icon box and the delete button. Tests of that rule set it back to false.
    h.windows.shown[0xB0] = true;  // the window is shown
  }
  // Photos A, B, C, each of its own widget, loaded and started.
  void RunPhotos() {
    std::string text = Header(3);
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
      Widget(names[i], std::string(names[i]) + ".dll");
      text += Photo(i, names[i], std::string(names[i]) + ".dll");
    }
    h.files.Put(kTheme, text);
    ScanPlugins(h.files, h.p.app.DllDir, "C:\\APP\\plugins\\", h.p.lists);
    LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
    h.p.photos.StartAll();
  }
  // Names in list order, so a comparison also checks that the photos which stay keep their order.
  std::vector<std::string> Running() const {
    std::vector<std::string> names;
    for (const auto& r : h.p.photos.List()) names.push_back(r->Name);
    return names;
  }
  // The PluginIDs that received ExitPlugin with Removing 1.
  std::vector<std::int32_t> Removed() const {
    // The ids stand in the order of the calls, which lets a test tell a photo closed during a
    // message box from the one deleted after it.
    std::vector<std::int32_t> ids;
    for (const auto& c : h.widgets.CallsOf(Export::ExitPlugin))
      if (c.arg == 1) ids.push_back(c.pluginId);
    return ids;
  }
  // Finds the first photo of that name, or -1 when none runs. Take the id before an action that
  // may remove the photo, because afterwards it can no longer be looked up.
  std::int32_t IdOf(const std::string& name) const {
    for (const auto& r : h.p.photos.List())
      if (r->Name == name) return r->PluginID;
    return -1;
  }

  ChoosingMenus menus;
  PickyTray tray;
  // A reference to the host's own window, not a copy: what a test sets here is what the handlers
  // read, and what they write shows up here.
  test::FakeOptionsWindow& w = h.options;
  TfrmMainLMF form{h.p};  // shows the running photos in the list
};

TEST_F(OptionsWindowTest, StartUpPutsTheSettingsIntoTheControls) {
  // The tray path is written with blanks on both sides and must arrive without them. The other
  // values differ from what an untouched control would show, for instance 0 for the boxes that are
  // on by default.
  h.files.Put("C:\\APP\\config.ini",
              "[CONFIG]\r\nautostart=0\r\nHotKeyMain=32833\r\nHotKeyAddPlugin=16449\r\nmaskAlphaValue=90\r\n"
              "EnabledTrayICO=0\r\nTrayICOPath= C:\\icons\\my.ico \r\nHideForFullScreen=0\r\n"
              "HideForPrograms=game.exe; film.exe\r\n");
  h.files.Put("C:\\icons\\my.ico", "icon");
  form.FormCreate(0xB0);
  EXPECT_EQ(w.page, kGeneralPage);
  EXPECT_EQ(w.values[C::chb_autostart], 0);
  EXPECT_EQ(w.values[C::hk_main], 32833);
  EXPECT_EQ(w.values[C::HK_Showconfig], 16449);
  EXPECT_EQ(w.values[C::trb_maskAlpha], 90);
  EXPECT_EQ(w.texts[C::lbl_mask], "[90]");
  EXPECT_EQ(w.values[C::chb_showtrayIcon], 0);
  // No setting of its own stands behind this box: config.ini only holds a path, and a path present
  // means the box is on.
  EXPECT_EQ(w.values[C::chb_customTray], 1);
  EXPECT_EQ(w.texts[C::edtTray], "C:\\icons\\my.ico");
  EXPECT_EQ(w.values[C::chb_hideFullScreen], 0);
  EXPECT_EQ(w.texts[C::edtHidePrograms], "game.exe; film.exe");
  // The custom icon box is turned on from the settings here, and that must not ask for a file as a
  // user's click on it does.
  EXPECT_TRUE(w.dialogs.empty());
}

TEST_F(OptionsWindowTest, TheControlsHoldTheSettingsBeforeStartUpLetsOtherMessagesRun) {
  // A photo's start and the tray's call to the shell may let other messages
  // in; by then the window must show its settings.
  h.files.Put("C:\\APP\\config.ini", "[CONFIG]\r\nmaskAlphaValue=300\r\nHotKeyMain=32833\r\n");
  // One widget is enough to get a call during start-up, and the hook below looks at the window at
  // that moment.
  Widget("A", "A.dll");
  h.files.Put(kTheme, Header(1) + Photo(0, "A", "A.dll"));
  std::vector<std::string> seen;
  // Runs inside the widget calls, in the middle of FormCreate. It notes the label, the hot key
  // control and the stored opacity together, so a step that comes too late shows in the text.
  h.widgets.onCall = [&](const auto&) {
    seen.push_back(w.texts[C::lbl_mask] + " " + std::to_string(w.values[C::hk_main]) + " " +
                   std::to_string(h.p.cfg.maskAlphaValue));
  };
  form.FormCreate(0xB0);
  ASSERT_FALSE(seen.empty());
  // Only the first call counts, since later ones could hide a late step. The opacity of 300 must
  // by then be limited to 255 both in the label and in the settings.
  EXPECT_EQ(seen.front(), "[255] 32833 255");
}

TEST_F(OptionsWindowTest, AnUnloadableCustomIconAtStartUpLeavesTheBuiltInOneAndStartUpGoesOn) {
  // A refusal and an exception must end alike, so both run through the same checks, each on a host
  // of its own with no icon loaded before.
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws);
    FakeHost fresh;
    PickyTray picky;
    (throws ? picky.throwing : picky.refused) = "C:\\icons\\bad.ico";
    // Set before FormCreate, which is where the icon from the settings is tried.
    fresh.p.ports.tray = &picky;
    fresh.files.Put("C:\\APP\\config.ini", "[CONFIG]\r\nTrayICOPath=C:\\icons\\bad.ico\r\n");
    fresh.files.Put("C:\\icons\\bad.ico", "no icon");
    TfrmMainLMF form(fresh.p);
    ASSERT_NO_THROW(form.FormCreate(0xB0));
    // The bad file never became the tray's icon, and the tray is shown in spite of it.
    EXPECT_EQ(picky.iconPath, "");
    EXPECT_TRUE(picky.visible);
    EXPECT_EQ(fresh.options.texts[C::lbl_mask], "[150]");  // the last step ran
  }
}

TEST_F(OptionsWindowTest, TheSliderClampsAnOutOfRangeOpacityAndStoresIt) {
  // Values at, inside and beyond both ends: -5 becomes 0, 0 and 255 stay, 300 and 100000 become
  // 255. The limit is written back to the settings, so a later save stores the limited value and
  // not the one that was read.
  const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {150, 150}, {255, 255}, {300, 255}, {100000, 255}};
  for (auto [configured, expected] : cases) {
    SCOPED_TRACE(configured);
    h.p.cfg.maskAlphaValue = configured;
    PutSettingsIntoOptions(h.p);
    EXPECT_EQ(h.p.cfg.maskAlphaValue, expected);
    EXPECT_EQ(w.texts[C::lbl_mask], "[" + std::to_string(expected) + "]");
  }
}

TEST_F(OptionsWindowTest, SliderAndTrayBoxActAtOnceAndStayAfterCancel) {
  // Moving the slider alone changes only the control; the handler call on the next line carries 37
  // into the settings and the label.
  w.SetValue(C::trb_maskAlpha, 37);
  trb_maskAlphaChange(h.p);
  EXPECT_EQ(h.p.cfg.maskAlphaValue, 37);
  EXPECT_EQ(w.texts[C::lbl_mask], "[37]");

  // Made visible first, since otherwise a tray that was hidden from the start would pass the
  // check.
  tray.visible = true;
  w.SetValue(C::chb_showtrayIcon, 0);
  chb_showtrayIconClick(h.p);
  EXPECT_FALSE(tray.visible);
  EXPECT_FALSE(h.p.cfg.EnabledTrayICO);

  // Cancel hides the window but neither takes back the two changes nor writes them: no config.ini
  // exists afterwards. They last for this run until something saves them.
  bt_cancelClick(h.p);
  EXPECT_FALSE(h.windows.shown[0xB0]);
  EXPECT_EQ(h.p.cfg.maskAlphaValue, 37);
  EXPECT_FALSE(h.p.cfg.EnabledTrayICO);
  EXPECT_FALSE(h.files.Has("C:\\APP\\config.ini"));
}

TEST_F(OptionsWindowTest, OkAppliesLogOnStartAndHotKeysBeforeSavingThenRescansAndHides) {
  // The setting starts on, so that turning the box off is a real change that has to remove the
  // entry in the registry.
  h.p.cfg.autostart = true;
  PutSettingsIntoOptions(h.p);
  w.SetValue(C::chb_autostart, 0);
  // These are 32833 and 16450 in decimal, which is how config.ini is expected to hold them below.
  // The settings still have 32891 and 16507 until OK.
  w.SetValue(C::hk_main, 0x8041);
  w.SetValue(C::HK_Showconfig, 0x4042);

  // Cancel applies none of it; the controls keep it for a later OK.
  bt_cancelClick(h.p);
  EXPECT_TRUE(h.p.cfg.autostart);
  EXPECT_EQ(h.p.cfg.HotKeyMain, 32891);
  EXPECT_EQ(h.p.cfg.HotKeyAddPlugin, 16507);
  EXPECT_TRUE(h.registry.writes.empty());

  h.windows.shown[0xB0] = true;
  // The entry must exist before OK, or its absence afterwards would prove nothing.
  h.registry.SetString(RegRoot::CurrentUser, kRunKey, "Lumifold", "old");
  Widget("Fresh", "fresh.dll");  // installed since the last scan
  bt_saveClick(h.p);
  EXPECT_FALSE(h.p.cfg.autostart);
  EXPECT_FALSE(h.registry.Has(RegRoot::CurrentUser, kRunKey, "Lumifold"));
  // Reading the saved file back shows the order: had the file been written before the controls
  // were applied, it would still hold the old hot keys and autostart on.
  IniFile saved(h.files.Get("C:\\APP\\config.ini"));
  EXPECT_EQ(saved.ReadString("CONFIG", "autostart", ""), "0");
  EXPECT_EQ(saved.ReadString("CONFIG", "HotKeyMain", ""), "32833");
  EXPECT_EQ(saved.ReadString("CONFIG", "HotKeyAddPlugin", ""), "16450");
  // The widget was put on the disk after any earlier scan, so finding it in the list shows that OK
  // looked at the folder again.
  ASSERT_EQ(h.p.lists.VisiblePluginList.size(), 1u);
  EXPECT_EQ(h.p.lists.VisiblePluginList[0]->Name, "Fresh");
  EXPECT_FALSE(h.windows.shown[0xB0]);
}

TEST_F(OptionsWindowTest, AFailedSaveEndsOkBeforeTheRescanAndTheWindowStays) {
  // The fake compares paths in lower case here, so the name is given that way.
  h.files.failWrites.insert("c:\\app\\config.ini");
  Widget("Fresh", "fresh.dll");
  // The error passes through the handler to its caller. Since the save comes before the rescan and
  // before hiding, the new widget stays unknown and the user keeps the window with the entries
  // still in it.
  EXPECT_THROW(bt_saveClick(h.p), SaveError);
  EXPECT_TRUE(h.p.lists.VisiblePluginList.empty());
  EXPECT_TRUE(h.windows.shown[0xB0]);
}

TEST_F(OptionsWindowTest, CustomTrayIcon) {
  struct Case {
    const char* name;
    bool turnOn;
    std::string chosen;  // "" cancels the dialog
    bool systrayPresent;
    bool refused;
    // expected
    std::string path, edt, loaded;
    bool boxOn, visible;
    size_t boxes;
  };
  // Turning the box on asks for a file. A chosen file becomes the setting, the text and the icon.
  // Cancelling ends like turning the box off: the path is cleared and the built-in icon loaded. A
  // file that is no icon stays as the setting with the box on, but the tray keeps its old icon and
  // one message appears.
  const Case cases[] = {
      {"chosen", true, "D:\\my icons\\a.ico", true, false, "D:\\my icons\\a.ico", "D:\\my icons\\a.ico",
       "D:\\my icons\\a.ico", true, true, 0},
      {"cancelled", true, "", true, false, "", "", kSystray, false, false, 0},
      {"off", false, "", true, false, "", "", kSystray, false, false, 0},
      {"off without systray.ico", false, "", false, false, "", "", "C:\\old.ico", false, false, 0},
      {"no icon", true, "D:\\bad.ico", true, true, "D:\\bad.ico", "D:\\bad.ico", "C:\\old.ico", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost fresh;
    PickyTray picky;
    fresh.p.ports.tray = &picky;
    fresh.p.app.MainWindowHandle = 0xB0;
    fresh.windows.shown[0xB0] = true;
    // The tray starts hidden and with an older icon, both in the tray and in the settings, so each
    // case shows what it changed. Only the successfully chosen icon makes the tray visible.
    picky.iconPath = "C:\\old.ico";
    picky.visible = false;
    fresh.p.cfg.EnabledTrayICO = false;
    fresh.p.cfg.TrayICOPath = "C:\\old.ico";
    if (c.systrayPresent) fresh.files.Put(kSystray, "icon");
    fresh.files.Put("D:\\my icons\\a.ico", "icon");
    fresh.files.Put("D:\\bad.ico", "text");
    if (c.refused) picky.refused = "D:\\bad.ico";
    fresh.options.chosenFile = c.chosen;
    // A click changes the box before its handler runs, so the new state is set first and the
    // handler reads it.
    fresh.options.SetValue(C::chb_customTray, c.turnOn ? 1 : 0);
    chb_customTrayClick(fresh.p);

    // Turning the box off must not ask for anything; turning it on asks once, also when the user
    // then cancels.
    EXPECT_EQ(fresh.options.dialogs.size(), c.turnOn ? 1u : 0u);
    if (c.turnOn) EXPECT_EQ(fresh.options.dialogs[0], "Please select icon file:|ICON file(*.ico)|*.ICO");
    EXPECT_EQ(fresh.p.cfg.TrayICOPath, c.path);
    EXPECT_EQ(fresh.options.texts[C::edtTray], c.edt);
    EXPECT_EQ(picky.iconPath, c.loaded);
    EXPECT_EQ(fresh.options.values[C::chb_customTray], c.boxOn ? 1 : 0);
    EXPECT_EQ(picky.visible, c.visible);
    EXPECT_FALSE(fresh.p.cfg.EnabledTrayICO);  // "Enabled TrayIcon" is not touched
    ASSERT_EQ(fresh.prompts.boxes.size(), c.boxes);
    if (c.boxes) EXPECT_EQ(fresh.prompts.boxes[0].text, "Invalid icon format");
  }
}

TEST_F(OptionsWindowTest, CustomTrayBoxDoesNothingWhileTheWindowIsHidden) {
  // Both directions are tried. With the window hidden, changing the box opens no dialog and loads
  // no icon, so a change that does not come from a user at the window has no effect here.
  h.windows.shown[0xB0] = false;
  w.SetValue(C::chb_customTray, 1);
  chb_customTrayClick(h.p);
  w.SetValue(C::chb_customTray, 0);
  chb_customTrayClick(h.p);
  EXPECT_TRUE(w.dialogs.empty());
  EXPECT_EQ(tray.iconPath, "");
}

TEST_F(OptionsWindowTest, ThePhotoListMirrorsTheRunningPhotos) {
  RunPhotos();
  EXPECT_EQ(w.lines, (std::vector<std::string>{"A", "B", "C"}));
  // Remove takes a line number, so 1 is B. The list in the window follows without any call from
  // the test, as it does for each change below.
  h.p.photos.Remove(1);
  EXPECT_EQ(w.lines, (std::vector<std::string>{"A", "C"}));
  // Entry 1 of the scanned list is B again. A new photo goes to the end, and the list selects
  // nothing because of it.
  h.p.photos.Add(*h.p.lists.VisiblePluginList[1], 200, 200);
  EXPECT_EQ(w.lines, (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(w.Value(C::lb_pluginlist), -1);
  // 100 leads to the first line and 101 to the second: the clone is another A at the end, and the
  // close takes C out of the middle.
  ClonePhoto(h.p.photos, h.p.themeFile, 100);
  EXPECT_EQ(w.lines, (std::vector<std::string>{"A", "C", "B", "A"}));
  ClosePhoto(h.p.photos, 101);
  EXPECT_EQ(w.lines, (std::vector<std::string>{"A", "B", "A"}));

  h.files.Put("C:\\APP\\Themes\\Other.lmfTheme", Header(1) + Photo(0, "C", "C.dll"));
  // The whole list is replaced, so nothing of the old theme's four changes is left in it.
  SwitchTheme(h.p.photos, h.p.themeFile, h.p.desk, "Other.lmfTheme");
  EXPECT_EQ(w.lines, (std::vector<std::string>{"C"}));
}

TEST_F(OptionsWindowTest, DeleteAsksAboutTheSelectedOrFirstPhoto) {
  RunPhotos();
  struct Case {
    const char* name;
    int selected;
    int answer;
    bool shown;
    std::vector<std::string> left;
  };
  // Only the OK answer deletes. Any other result, be it Cancel or a box that could not be shown,
  // keeps all three, and a hidden window does not even ask. With nothing selected the first photo
  // is meant, so A goes.
  const Case cases[] = {
      {"no selection, OK", -1, win::kIdOk, true, {"B", "C"}},
      {"second, OK", 1, win::kIdOk, true, {"A", "C"}},
      {"Cancel", 1, 2, true, {"A", "B", "C"}},
      {"box failed", 1, 0, true, {"A", "B", "C"}},
      {"window hidden", 1, win::kIdOk, false, {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh theme of three for each case.
    h.p.photos.StopAll();
    h.files.Put(kTheme, Header(3) + Photo(0, "A", "A.dll") + Photo(1, "B", "B.dll") + Photo(2, "C", "C.dll"));
    LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
    h.p.photos.StartAll();
    h.prompts.boxes.clear();
    h.prompts.answer = c.answer;
    h.windows.shown[0xB0] = c.shown;
    // Set after the photos are started, because starting them fills the list anew.
    w.SetValue(C::lb_pluginlist, c.selected);

    sb_delHDClick(h.p);
    EXPECT_EQ(Running(), c.left);
    EXPECT_EQ(w.lines, c.left);
    ASSERT_EQ(h.prompts.boxes.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_EQ(h.prompts.boxes[0].text, "Delete the photo?");
      EXPECT_EQ(h.prompts.boxes[0].caption, "Confirm");
      EXPECT_EQ(h.prompts.boxes[0].flags, win::kMbIconQuestion | win::kMbOkCancel);
    }
  }
}

TEST_F(OptionsWindowTest, DeleteRemovesTheConfirmedPhotoWhereverItWentDuringTheBox) {
  RunPhotos();
  // Noted before the click: the test has to recognise B later by its id, since its line changes.
  const std::int32_t b = IdOf("B");
  w.SetValue(C::lb_pluginlist, 1);  // B
  // While the box is open, photo A asks to be closed: B moves to line 0.
  h.prompts.onBox = [this](const auto&) { h.p.photos.Remove(0); };
  sb_delHDClick(h.p);
  EXPECT_EQ(Running(), (std::vector<std::string>{"C"}));
  EXPECT_EQ(w.lines, (std::vector<std::string>{"C"}));
  // The first id belongs to A, removed inside the box, and the second must be the confirmed B.
  ASSERT_EQ(Removed().size(), 2u);
  EXPECT_EQ(Removed()[1], b);
  // The theme file follows the deletion at once and counts the one photo left.
  EXPECT_EQ(IniFile(h.files.Get(kTheme)).ReadString("Info", "NumberOfFrimlet", ""), "1");
}

TEST_F(OptionsWindowTest, DeleteRemovesNothingWhenTheConfirmedPhotoWentDuringTheBox) {
  RunPhotos();
  w.SetValue(C::lb_pluginlist, 2);  // C
  // C is gone before the answer comes back. The confirmed id is then found nowhere and nothing
  // else may be taken in its place, so just one removal is recorded.
  h.prompts.onBox = [this](const auto&) { h.p.photos.Remove(2); };
  sb_delHDClick(h.p);
  EXPECT_EQ(Running(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(w.lines, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Removed().size(), 1u);
}

TEST_F(OptionsWindowTest, DeleteKeyDeletesOtherKeysDoNothing) {
  RunPhotos();
  // The box is cancelled, so the three photos stay and the number of boxes alone tells which key
  // acted. Key code 46 is Delete and 45 its neighbour Insert.
  h.prompts.answer = 2;
  lb_pluginlistKeyDown(h.p, 45);
  EXPECT_TRUE(h.prompts.boxes.empty());
  lb_pluginlistKeyDown(h.p, 46);
  EXPECT_EQ(h.prompts.boxes.size(), 1u);
}

TEST_F(OptionsWindowTest, ConfigOpensTheSelectedOrFirstPhoto) {
  // Nothing on an empty list.
  lb_pluginlistDblClick(h.p);
  EXPECT_TRUE(h.widgets.CallsOf(Export::ConfigPlugin).empty());

  RunPhotos();
  lb_pluginlistDblClick(h.p);
  w.SetValue(C::lb_pluginlist, 2);
  lb_pluginlistDblClick(h.p);
  auto calls = h.widgets.CallsOf(Export::ConfigPlugin);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].pluginId, IdOf("A"));
  EXPECT_EQ(calls[1].pluginId, IdOf("C"));
  EXPECT_EQ(w.Value(C::lb_pluginlist), 2);
}

TEST_F(OptionsWindowTest, AddOpensTheWidgetMenuOnePixelBelowTheButton) {
  RunPhotos();
  w.addButtonX = 406;
  w.addButtonY = 331;
  // The ids in this menu start at 1, so 2 is the second widget. A choice adds a photo at the end
  // of the list.
  menus.answer = 2;  // B
  sb_addhdClick(h.p);
  ASSERT_EQ(menus.shown.size(), 1u);
  EXPECT_EQ(menus.shown[0].x, 406);
  // The button reports 331 and the menu opens at 332.
  EXPECT_EQ(menus.shown[0].y, 332);
  ASSERT_EQ(menus.shown[0].entries.size(), 3u);
  EXPECT_EQ(menus.shown[0].entries[1].caption, "B");
  EXPECT_EQ(w.lines, (std::vector<std::string>{"A", "B", "C", "B"}));
  // The three photos started earlier also made such calls, so the added one is the last. It starts
  // as a new photo at the fixed left position 200.
  auto inits = h.widgets.CallsOf(Export::InitPlugin);
  EXPECT_EQ(inits.back().init.left, 200);
  EXPECT_TRUE(inits.back().init.isNew);
}

TEST_F(OptionsWindowTest, ContextMenuItemsActLikeTheButtonsAndTheTrayMenu) {
  RunPhotos();
  // One call of pm_plistPopup both shows the menu and carries out the choice, so each answer has
  // to be set before the call.
  menus.answer = kPlistConfig;
  pm_plistPopup(h.p, 10, 20);
  ASSERT_EQ(menus.shown.size(), 1u);
  const auto& e = menus.shown[0].entries;
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].caption, "Add");
  EXPECT_EQ(e[1].caption, "Close");
  EXPECT_EQ(e[2].caption, "Config");
  EXPECT_TRUE(e[3].separator);
  EXPECT_EQ(e[4].caption, "Download more skins...");
  EXPECT_EQ(h.widgets.CallsOf(Export::ConfigPlugin).size(), 1u);

  menus.answer = kPlistDownload;
  pm_plistPopup(h.p, 10, 20);
  EXPECT_EQ(h.shell.opened.size(), 1u);

  menus.answer = kPlistClose;
  // Close goes through the same question as the delete button and needs its OK. No line is
  // selected, so the first photo, A, is closed.
  h.prompts.answer = win::kIdOk;
  pm_plistPopup(h.p, 10, 20);
  EXPECT_EQ(Running(), (std::vector<std::string>{"B", "C"}));

  // Without a menu painter nothing opens.
  h.p.ports.menus = nullptr;
  EXPECT_NO_THROW(pm_plistPopup(h.p, 0, 0));
}

TEST_F(OptionsWindowTest, PositionShowsTheSelectedPhotosModeAndSetsTheChosenOne) {
  RunPhotos();
  // The desk is told the theme's name, from which the name of the layouts file follows: the
  // theme's file name with .layouts added.
  h.p.desk.PhotosStarted("Default.lmfTheme");
  constexpr char kLayouts[] = "C:\\APP\\Themes\\Default.lmfTheme.layouts";
  const int kTop = static_cast<int>(PositionMode::AlwaysOnTop), kDesktop = static_cast<int>(PositionMode::OnDesktop),
            kAsSet = static_cast<int>(PositionMode::AsWidgetSets);

  // No line selected: greyed, and a choice sets nothing.
  ShowSelectedPosition(h.p);
  // -1 means that the drop-down shows no choice. A change made to it in that state creates no
  // file.
  EXPECT_EQ(w.values[C::cb_position], -1);
  w.values[C::cb_position] = kDesktop;
  cb_positionChange(h.p);
  EXPECT_FALSE(h.files.Has(kLayouts));

  struct Step {
    int line;
    int shown;   // what the drop-down shows once the line is selected
    int chosen;  // then chosen; -1 for nothing
    const char* layouts;  // nullptr: no file
  };
  const Step steps[] = {
      {1, kAsSet, kDesktop, "[Positions]\r\n1=desktop\r\n\r\n"},
      {1, kDesktop, kTop, "[Positions]\r\n1=top\r\n\r\n"},
      {0, kAsSet, kDesktop, "[Positions]\r\n0=desktop\r\n1=top\r\n\r\n"},
      {1, kTop, kAsSet, "[Positions]\r\n0=desktop\r\n\r\n"},
      {0, kDesktop, kAsSet, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.line) + " " + std::to_string(step.chosen));
    w.SetValue(C::lb_pluginlist, step.line);
    // Selecting a line does not by itself refresh the drop-down; this handler does, and it must
    // show the mode set in an earlier step.
    lb_pluginlistSelChange(h.p);
    EXPECT_EQ(w.values[C::cb_position], step.shown);
    w.values[C::cb_position] = step.chosen;
    cb_positionChange(h.p);
    if (step.layouts)
      EXPECT_EQ(h.files.Get(kLayouts), step.layouts);
    else
      EXPECT_FALSE(h.files.Has(kLayouts));
  }
  EXPECT_EQ(Running(), (std::vector<std::string>{"A", "B", "C"}));

  // A photo closed: the modes follow the photos' new numbers.
  w.SetValue(C::lb_pluginlist, 2);
  w.values[C::cb_position] = kTop;
  cb_positionChange(h.p);
  h.p.photos.Remove(0);
  EXPECT_EQ(h.p.desk.Mode(1), PositionMode::AlwaysOnTop);
}

TEST_F(OptionsWindowTest, OkAppliesAndSavesTheHidingSettingsCancelKeepsThemInTheControls) {
  constexpr char kConfig[] = "C:\\APP\\config.ini";
  PutSettingsIntoOptions(h.p);
  EXPECT_EQ(w.values[C::chb_hideFullScreen], 1);
  EXPECT_EQ(w.texts[C::edtHidePrograms], "");
  // Unchanged defaults are not written.
  bt_saveClick(h.p);
  EXPECT_FALSE(IniFile(h.files.Get(kConfig)).ValueExists("CONFIG", "HideForFullScreen"));
  EXPECT_FALSE(IniFile(h.files.Get(kConfig)).ValueExists("CONFIG", "HideForPrograms"));

  h.windows.shown[0xB0] = true;
  // Both controls are changed, then cancelled: the settings keep their defaults. The second OK
  // below enters nothing again and still finds the values in the controls.
  w.SetValue(C::chb_hideFullScreen, 0);
  w.SetText(C::edtHidePrograms, "game.exe; C:\\Films\\film.exe");
  bt_cancelClick(h.p);
  EXPECT_TRUE(h.p.cfg.HideForFullScreen);
  EXPECT_EQ(h.p.cfg.HideForPrograms, "");

  h.windows.shown[0xB0] = true;
  bt_saveClick(h.p);
  EXPECT_FALSE(h.p.cfg.HideForFullScreen);
  EXPECT_EQ(h.p.cfg.HideForPrograms, "game.exe; C:\\Films\\film.exe");
  IniFile saved(h.files.Get(kConfig));
  EXPECT_EQ(saved.ReadString("CONFIG", "HideForFullScreen", ""), "0");
  EXPECT_EQ(saved.ReadString("CONFIG", "HideForPrograms", ""), "game.exe; C:\\Films\\film.exe");
  EXPECT_FALSE(h.windows.shown[0xB0]);

  // What is saved is read back at the next start.
  FakeHost next;
  // The new host gets nothing but the saved file, so the values can only come from there.
  next.files.Put(kConfig, h.files.Get(kConfig));
  LoadConfig(next.p.ports, next.p.app, next.p.cfg);
  EXPECT_FALSE(next.p.cfg.HideForFullScreen);
  EXPECT_EQ(next.p.cfg.HideForPrograms, "game.exe; C:\\Films\\film.exe");
}

TEST_F(OptionsWindowTest, OkHidesOrShowsThePhotosAtOnceForTheProgramInFront) {
  RunPhotos();
  PutSettingsIntoOptions(h.p);
  DeskScreen screen;
  // The desk now works on this screen, which is a local object. It has to be taken away again
  // before the test ends, because the desk lives longer.
  h.p.desk.SetWindows(&screen);
  // A and C get a window each and B none, so the expected set has two handles and a photo without
  // a window must not disturb the hiding.
  h.p.photos.List()[0]->Windows = {0x501};
  h.p.photos.List()[2]->Windows = {0x503};
  screen.front.className = "GameWindow";
  screen.front.rect = ScreenRect{200, 200, 800, 600};
  screen.front.visible = true;
  // The path has a folder and a capital G, while the list below says only game.exe: the program is
  // matched by its file name without regard to case. The window is not full-screen, so that rule
  // stays out of the first half.
  screen.front.exePath = "C:\\Games\\Game.exe";
  h.p.desk.ForegroundChanged(0x900);
  EXPECT_TRUE(screen.hidden.empty());

  w.SetText(C::edtHidePrograms, "notepad.exe;game.exe");
  bt_cancelClick(h.p);
  EXPECT_TRUE(screen.hidden.empty());
  h.windows.shown[0xB0] = true;
  // No change of the front window is reported after OK. The photos must go because OK itself makes
  // the desk judge the program in front again.
  bt_saveClick(h.p);
  EXPECT_EQ(screen.hidden, (std::set<WindowHandle>{0x501, 0x503}));

  h.windows.shown[0xB0] = true;
  w.SetText(C::edtHidePrograms, "notepad.exe");
  // Taking the program off the list brings the photos back in the same way.
  bt_saveClick(h.p);
  EXPECT_TRUE(screen.hidden.empty());

  // A full-screen window: the box decides.
  screen.front.rect = ScreenRect{0, 0, 1920, 1080};
  // The front window's size changed without notice, so the desk has to be told to look again. The
  // program is no longer listed, so only the full-screen rule hides the two windows.
  h.p.desk.ForegroundChanged(0x900);
  EXPECT_EQ(screen.hidden.size(), 2u);
  h.windows.shown[0xB0] = true;
  w.SetValue(C::chb_hideFullScreen, 0);
  bt_saveClick(h.p);
  EXPECT_TRUE(screen.hidden.empty());
  // The screen is destroyed at the end of this body, so the desk must not keep a pointer to it.
  h.p.desk.SetWindows(nullptr);
}

TEST_F(OptionsWindowTest, LineDrawing) {
  RunPhotos();
  // Only B has a picture of its own; A falls back to the common one in the Res folder.
  h.files.Put("C:\\APP\\plugins\\B\\Icon_32.png", "png");
  // A line of 36 pixels at the top of a 200-pixel wide list, text 13 high.
  PhotoLineDrawing plain = lb_pluginlistDrawItem(h.p, 0, 0, 0, 200, 36, false, true, 13);
  EXPECT_TRUE(plain.draw);
  EXPECT_TRUE(plain.fillWindowColour);
  EXPECT_FALSE(plain.frame);
  EXPECT_EQ(plain.picture, "C:\\APP\\Res\\Icon_32.png");
  // A 32-pixel picture with 2 pixels around it fills the 36-pixel line.
  EXPECT_EQ((std::vector<int>{plain.picLeft, plain.picTop, plain.picRight, plain.picBottom}),
            (std::vector<int>{2, 2, 34, 34}));
  // Five pixels after the picture's right edge at 34. The text is centred in height with the half
  // pixel dropped: (36 - 13) / 2 = 11.
  EXPECT_EQ(plain.textX, 39);
  EXPECT_EQ(plain.textY, 11);
  EXPECT_FALSE(plain.bold);
  EXPECT_TRUE(plain.focusRect);
  EXPECT_EQ(plain.text, "A");

  PhotoLineDrawing sel = lb_pluginlistDrawItem(h.p, 1, 0, 36, 200, 72, true, true, 13);
  EXPECT_FALSE(sel.fillWindowColour);
  EXPECT_EQ(sel.fill, 0xCFB9B1u);
  EXPECT_TRUE(sel.frame);
  EXPECT_EQ(sel.frameColour, 0x6A240Au);
  EXPECT_EQ(sel.picture, "C:\\APP\\plugins\\B\\Icon_32.png");
  // A selected line's picture moves one pixel to the right, from 2 to 3, and down only by the
  // line's own top of 36.
  EXPECT_EQ((std::vector<int>{sel.picLeft, sel.picTop, sel.picRight, sel.picBottom}),
            (std::vector<int>{3, 38, 35, 70}));
  // The text moves by two pixels, from 39 to 41. Its height is the same as before within the line:
  // 36 + 11 = 47.
  EXPECT_EQ(sel.textX, 41);
  EXPECT_EQ(sel.textY, 47);
  EXPECT_TRUE(sel.bold);
  // Both lines were given the focus, but the selected one has its frame and gets no focus
  // rectangle in addition.
  EXPECT_FALSE(sel.focusRect);

  EXPECT_FALSE(lb_pluginlistDrawItem(h.p, 3, 0, 108, 200, 144, false, false, 13).draw);
  EXPECT_FALSE(lb_pluginlistDrawItem(h.p, 0, 0, 0, 200, 36, false, false, 13).focusRect);
  // Off, no system colour stands in for the fixed ones; the text is black.
  for (const PhotoLineDrawing& d : {plain, sel}) {
    EXPECT_EQ(d.fillSystemColour, -1);
    EXPECT_EQ(d.frameSystemColour, -1);
    EXPECT_EQ(d.textSystemColour, -1);
    EXPECT_EQ(d.textColour, 0u);
  }
}

TEST_F(OptionsWindowTest, LineDrawingInHighContrastTakesTheSystemColours) {
  RunPhotos();
  // The indexes that Windows gives these colours in GetSysColor. The drawing passes an index and
  // not a colour value, which leaves the lookup to whoever paints.
  constexpr int kWindowText = 8, kHighlight = 13, kHighlightText = 14;
  // The last argument turns high contrast on; the earlier test leaves it out and gets the fixed
  // colours.
  const PhotoLineDrawing plain = lb_pluginlistDrawItem(h.p, 0, 0, 0, 200, 36, false, true, 13, true);
  EXPECT_TRUE(plain.fillWindowColour);
  EXPECT_EQ(plain.textSystemColour, kWindowText);
  EXPECT_TRUE(plain.focusRect);
  const PhotoLineDrawing sel = lb_pluginlistDrawItem(h.p, 1, 0, 36, 200, 72, true, true, 13, true);
  EXPECT_FALSE(sel.fillWindowColour);
  EXPECT_EQ(sel.fillSystemColour, kHighlight);
  EXPECT_TRUE(sel.frame);
  EXPECT_EQ(sel.frameSystemColour, kHighlightText);
  EXPECT_EQ(sel.textSystemColour, kHighlightText);
  // Only the colours change: the places and the bold name stay.
  EXPECT_EQ(sel.textX, 41);
  EXPECT_TRUE(sel.bold);
}

}  // namespace
}  // namespace lmf
