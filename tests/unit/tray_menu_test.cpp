// The tray icon's events and the tray menu: its items rebuilt from the lists
// and settings at every popup, and what each item does.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "settings/message_boxes.h"
#include "tests/fakes/fakes.h"
#include "tests/tray_menu_outline.h"
#include "tests/unit/theme_fixture.h"
#include "themes/theme.h"
#include "ui/UntWidgetBar.h"
#include "ui/tray_menu.h"
#include "widgets/discovery.h"
#include "widgets/running_photos.h"

namespace lmf {
namespace {

using Lines = std::vector<std::string>;

// The menu as lines: submenu items indented, "-" a separator, "[x]" a check.
void Outline(const std::vector<MenuEntry>& entries, const std::string& indent, Lines& out) {
  // An item's line goes out before the lines of its submenu, so the flat list reads as the open
  // menu would. Each level adds two spaces: "Clock" inside "Add Photo" becomes "  Clock". A
  // separator's caption is not looked at.
  for (const MenuEntry& e : entries) {
    out.push_back(indent + (e.separator ? "-" : e.caption) + (e.checked ? " [x]" : ""));
    Outline(e.submenu, indent + "  ", out);
  }
}
// Starts with no indent, so a submenu passed by itself comes out as plain captions; several tests
// compare such lists directly.
Lines Outline(const std::vector<MenuEntry>& entries) {
  Lines out;
  Outline(entries, "", out);
  return out;
}

// Searches the top level only and takes the first match. The result points into `menu`, which must
// live as long as the reference is used.
const MenuEntry& Top(const TrayMenu& menu, const std::string& caption) {
  for (const MenuEntry& e : menu.entries)
    if (e.caption == caption) return e;
  // A missing caption fails the test by name, since there is no entry a reference could be
  // returned to.
  throw std::runtime_error("no item " + caption);
}

// The form and the free menu functions work on the same `h.p`, so a test can change state directly
// and see it in the next menu. Widgets have to be put in place with Widget() before Run(), whose
// scan looks for them.
class TrayMenuTest : public test::ThemeFixture {
 protected:
  TrayMenuTest() : form(h.p) {}
  // Installs the widgets and runs a theme of photos of them, in order.
  void Run(const std::vector<std::string>& photos) {
    // Position in `photos` becomes the photo's number: {"Clock", "Clock"} gives a count of 2 and
    // photos 0 and 1, both naming Clock.dll. An empty list gives a theme with no photos.
    std::string text = Header(static_cast<int>(photos.size()));
    for (std::size_t i = 0; i < photos.size(); ++i) text += Photo(static_cast<int>(i), photos[i], photos[i] + ".dll");
    h.files.Put(test::kTheme, text);
    ScanPlugins(h.files, h.p.app.DllDir, "C:\\APP\\plugins\\", h.p.lists);
    LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
    // Comes last because it starts the photos that LoadTheme has just put into `h.p.photos`.
    h.p.photos.StartAll();
  }
  // Opens the menu with the right button and picks the item at `path`.
  void Choose(const Lines& path) {
    // Must be set before the button goes down, as the fake menu makes its choice during that call.
    // The captions have to match in full, hot key included, as in "Options[Ctrl+F12]".
    h.menus.choose = path;
    form.coolty1MouseDown(MouseButton::Right);
  }
  TfrmMainLMF form;
};

TEST_F(TrayMenuTest, DefaultsWithOnePhotoReadTopToBottom) {
  Widget("Clock", "Clock.dll");
  Widget("Frame", "Frame.dll");
  Run({"Clock"});
  // Added once the theme is already running, so the menu has to look for theme files when it is
  // built.
  h.files.Put("C:\\APP\\Themes\\Garden.lmfTheme", "");
  EXPECT_EQ(Outline(pm_sysPopup(h.p).entries), test::kTrayMenuOneClock);
}

TEST_F(TrayMenuTest, EmptyListsLeaveTheCommandsAndHidePhotosConfig) {
  h.files.Remove(test::kTheme);
  // Derived from the full menu by dropping what widgets, photos and theme files add, so a new
  // fixed item need only be entered in kTrayMenuOneClock. "Photos Config" goes altogether, having
  // nothing but photos to list.
  Lines expected;
  for (const std::string& line : test::kTrayMenuOneClock)
    if (line != "  Clock" && line != "  Frame" && line.find(".lmfTheme") == std::string::npos && line != "Photos Config")
      expected.push_back(line);
  EXPECT_EQ(Outline(pm_sysPopup(h.p).entries), expected);
  // Pins the filtered list itself, which the comparison above takes as given.
  EXPECT_EQ(expected.size(), 17u);  // the commands, separators and submenus only
}

TEST_F(TrayMenuTest, ItemsCarryTheirTagsAndHandlers) {
  Widget("Clock", "Clock.dll");
  Run({"Clock", "Clock"});
  const TrayMenu menu = pm_sysPopup(h.p);
  // Pairs handler and tag for each entry that has a command; entries for which Command() gives
  // null, as a separator would, are skipped.
  auto tagsOf = [&](const std::string& caption) {
    std::vector<std::pair<TrayHandler, int>> tags;
    for (const MenuEntry& e : Top(menu, caption).submenu)
      if (const TrayCommand* c = menu.Command(e.id)) tags.push_back({c->handler, c->tag});
    return tags;
  };
  using H = TrayHandler;
  // The fixed items take negative tags, which leaves 0 and up for positions in the widget list;
  // the one widget here is 0.
  EXPECT_EQ(tagsOf("Add Photo"), (std::vector<std::pair<H, int>>{
                                     {H::PluginMenuClick, -1}, {H::PluginMenuClick, -2}, {H::PluginMenuClick, 0}}));
  // Two photos of one widget: one caption, their own positions.
  EXPECT_EQ(tagsOf("Photos Config"),
            (std::vector<std::pair<H, int>>{{H::PlugsConfigMenuClick, 0}, {H::PlugsConfigMenuClick, 1}}));
  EXPECT_EQ(tagsOf("Themes"), (std::vector<std::pair<H, int>>{{H::ThemeMenuClick, 11},
                                                              {H::ThemeMenuClick, 13},
                                                              {H::ThemeMenuClick, 14},
                                                              {H::ThemeMenuClick, 15},
                                                              {H::ThemeMenuClick, 16},
                                                              {H::ThemeMenuClick, 20}}));
  // Each "Clock" of Photos Config opens the settings of its own photo.
  const auto& config = Top(menu, "Photos Config").submenu;
  // Clicked in reverse, so a handler that ignored the tag and took the photos in order would fail:
  // the first call must carry the ID of photo 1.
  form.TrayMenuClick(*menu.Command(config[1].id));
  form.TrayMenuClick(*menu.Command(config[0].id));
  auto calls = h.widgets.CallsOf(Export::ConfigPlugin);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].pluginId, h.p.photos.List()[1]->PluginID);
  EXPECT_EQ(calls[1].pluginId, h.p.photos.List()[0]->PluginID);
  // If both photos had one ID, the two checks above would pass whichever photo was opened.
  EXPECT_NE(calls[0].pluginId, calls[1].pluginId);
}

TEST_F(TrayMenuTest, OnlyTheThemeOfExactlyTheCurrentNameIsChecked) {
  // Leaves the upper-case spelling as the only candidate for the check mark. It is listed whatever
  // the case of its extension, yet stays unchecked, because the name is compared exactly.
  h.files.Remove(test::kTheme);
  h.files.Put("C:\\APP\\Themes\\DEFAULT.LMFTHEME", "");
  h.files.Put("C:\\APP\\Themes\\Garden.lmfTheme", "");
  h.files.Put("C:\\APP\\Themes\\Garden.lmfTheme.bak", "");
  auto themeFiles = [&] {
    // Builds a new menu at each call, so a changed curThemeName is seen. The temporary menu lasts
    // until the end of this statement, long enough for Outline to copy the captions.
    Lines themes = Outline(Top(pm_sysPopup(h.p), "Themes").submenu);
    // Six fixed lines stand ahead of the theme files; adding one to the submenu means changing
    // this number.
    return Lines(themes.begin() + 6, themes.end());
  };
  EXPECT_EQ(themeFiles(), (Lines{"DEFAULT.LMFTHEME", "Garden.lmfTheme"}));
  h.p.cfg.curThemeName = "Garden.lmfTheme";
  EXPECT_EQ(themeFiles(), (Lines{"DEFAULT.LMFTHEME", "Garden.lmfTheme [x]"}));
}

TEST_F(TrayMenuTest, CaptionsFollowTheCurrentHotKeys) {
  h.hotkeys.keyNames[0x20] = "Space";
  // Modifiers sit in the high byte and the key code in the low one: 0x2000 (Shift) + 0x4000 (Ctrl)
  // + 0x41 (A) = 0x6041. Alt is 0x8000.
  h.p.cfg.HotKeyMain = 0x6041;       // Shift+Ctrl+A
  h.p.cfg.HotKeyAddPlugin = 0x8020;  // Alt+Space
  TrayMenu menu = pm_sysPopup(h.p);
  // Looked up by position, since the caption is the very thing under test.
  EXPECT_EQ(menu.entries[2].caption, "Show case[Shift+Ctrl+A]");
  EXPECT_EQ(menu.entries[5].caption, "Options[Alt+Space]");
  h.p.cfg.HotKeyMain = 0;
  // Ctrl without a key: a modifier alone gives the same empty brackets as no hot key at all.
  h.p.cfg.HotKeyAddPlugin = 0x4000;
  menu = pm_sysPopup(h.p);
  EXPECT_EQ(menu.entries[2].caption, "Show case[]");
  EXPECT_EQ(menu.entries[5].caption, "Options[]");
}

TEST_F(TrayMenuTest, RightButtonDownBringsUsForwardThenOpensTheMenuAtTheCursor) {
  std::vector<std::string> order;
  // Records how often a window had been brought forward by then, so "foreground 1" proves that
  // step came before the messages ran. Windows needs the owner in front, or a click elsewhere
  // would not close the menu.
  h.process.onProcessMessages = [&] { order.push_back("messages, foreground " + std::to_string(h.windows.foreground.size())); };
  h.menus.onPopup = [&] { order.push_back("popup"); };
  h.windows.cursorX = 1200;
  h.windows.cursorY = 1010;
  form.coolty1MouseDown(MouseButton::Right);
  EXPECT_EQ(order, (Lines{"messages, foreground 1", "popup"}));
  EXPECT_EQ(h.windows.foreground, std::vector<WindowHandle>{h.p.app.AppWindowHandle});
  ASSERT_EQ(h.menus.shown.size(), 1u);
  EXPECT_EQ(h.menus.shown[0].owner, h.p.app.AppWindowHandle);
  EXPECT_EQ(h.menus.shown[0].x, 1200);
  EXPECT_EQ(h.menus.shown[0].y, 1010);

  // Other buttons, or no cursor position, open nothing.
  form.coolty1MouseDown(MouseButton::Left);
  form.coolty1MouseDown(MouseButton::Middle);
  h.windows.cursorKnown = false;
  form.coolty1MouseDown(MouseButton::Right);
  EXPECT_EQ(h.menus.shown.size(), 1u);
}

TEST_F(TrayMenuTest, TheMenuIsBuiltAfterPendingMessagesRan) {
  Widget("Clock", "Clock.dll");
  Run({"Clock", "Clock"});
  // A close request handled while we came forward removes a photo.
  h.process.onProcessMessages = [&] { h.p.photos.Remove(0); };
  form.coolty1MouseDown(MouseButton::Right);
  // With photos running, entry 5 is "Photos Config"; without any, "Options" stands there. A menu
  // built before the messages ran would still list two clocks.
  EXPECT_EQ(Outline(h.menus.shown.at(0).entries[5].submenu), Lines{"Clock"});
}

TEST_F(TrayMenuTest, LeftClickActivatesEveryPhotoAndOpensNoMenu) {
  Widget("Clock", "Clock.dll");
  Widget("Frame", "Frame.dll");
  Run({"Clock", "Frame", "Clock"});
  form.coolty1Click();
  // Three photos from two DLLs make three calls: activation goes to each photo, not once to each
  // widget.
  EXPECT_EQ(h.widgets.CallsOf(Export::SetPluginAppActive).size(), 3u);
  EXPECT_TRUE(h.menus.shown.empty());
}

TEST_F(TrayMenuTest, CommandsOfTheFixedItems) {
  Choose({"Manage Photos..."});
  EXPECT_TRUE(h.windows.shown.at(0xB0));
  // Emptied between steps, so each command has to show the window itself; at() throws if it did
  // not.
  h.windows.shown.clear();
  Choose({"Options[Ctrl+F12]"});
  EXPECT_TRUE(h.windows.shown.at(0xB0));
  h.windows.shown.clear();
  form.coolty1DblClick();
  EXPECT_TRUE(h.windows.shown.at(0xB0));

  Choose({"Show case[Alt+F12]"});
  EXPECT_TRUE(h.p.MaskShowing);
  EXPECT_EQ(h.overlay.created, 1);

  Choose({"Exit"});
  EXPECT_EQ(h.process.terminatedWith, 4);
  // Windows leaves the icon of an ended process in the tray until the mouse passes over it, so it
  // has to be hidden on the way out.
  EXPECT_FALSE(h.tray.visible);
}

// The options window may be shown already, covered by another program's:
// Options, the icon's double click and the options hot key each bring it
// back on top, not just show it.
TEST_F(TrayMenuTest, EachWayOfShowingBringsAShownOptionsWindowToTheTop) {
  h.p.app.MainWindowHandle = 0xB0;
  // Has to equal the index passed to HKM_mainHotKeyPressed below, which is how the press is known
  // to be the options key. 0x4000 | 0x7B is Ctrl+F12.
  h.p.hotKeys.ConfigHotKeyIndex = 7;
  h.windows.shown[0xB0] = true;
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Options", [&] { Choose({"Options[Ctrl+F12]"}); }},
      {"double click", [&] { form.coolty1DblClick(); }},
      {"hot key", [&] { form.HKM_mainHotKeyPressed(0x4000 | 0x7B, 7); }},
  };
  for (const auto& [name, show] : ways) {
    SCOPED_TRACE(name);
    // Cleared for each way, so a raise by the one before cannot count; the comparison then asks
    // for exactly one.
    h.windows.broughtToTop.clear();
    show();
    EXPECT_TRUE(h.windows.shown.at(0xB0));
    EXPECT_EQ(h.windows.broughtToTop, std::vector<WindowHandle>{0xB0});
  }
}

TEST_F(TrayMenuTest, AddPhotoItems) {
  Widget("Clock", "Clock.dll");
  Widget("Frame", "Frame.dll");
  // No photo is started here, so the single InitPlugin call found below must come from the menu.
  Run({});
  Choose({"Add Photo", "Frame"});
  ASSERT_EQ(h.p.photos.List().size(), 1u);
  EXPECT_EQ(h.p.photos.List()[0]->Name, "Frame");
  auto inits = h.widgets.CallsOf(Export::InitPlugin);
  ASSERT_EQ(inits.size(), 1u);
  EXPECT_TRUE(inits[0].init.isNew);
  EXPECT_EQ(inits[0].init.left, 200);
  EXPECT_EQ(inits[0].init.top, 200);
  EXPECT_EQ(h.p.photos.Rows(), Lines{"Frame"});

  Choose({"Add Photo", "Download more skins..."});
  EXPECT_EQ(h.shell.opened.size(), 1u);

  // The menu keeps its items; "Updates (N)" shows only while the daily check
  // has found some, and opens the gallery.
  struct Gallery : GalleryView {
    int shown = 0;
    void ShowGallery() override { ++shown; }
  } gallery;
  h.p.gallery = &gallery;
  // The index counts flat lines, those of the "Add Photo" submenu included, so another installed
  // widget would move it.
  EXPECT_EQ(Outline(pm_sysPopup(h.p).entries).at(6), "Manage Photos...");
  h.p.UpdatesAvailable = 2;
  EXPECT_EQ(Outline(pm_sysPopup(h.p).entries).at(6), "Updates (2)");
  Choose({"Updates (2)"});
  EXPECT_EQ(gallery.shown, 1);
  // `gallery` is local to this test and is destroyed before the fixture, which must not keep a
  // pointer to it.
  h.p.gallery = nullptr;

  // Refresh finds a widget installed since; running photos stay.
  Widget("Ticker", "Ticker.dll");
  Choose({"Add Photo", "Refresh skins..."});
  EXPECT_EQ(h.p.lists.VisiblePluginList.size(), 3u);
  EXPECT_EQ(h.p.photos.List().size(), 1u);
  EXPECT_TRUE(h.prompts.boxes.empty());
}

TEST_F(TrayMenuTest, AFaultInConfigPluginReachesTheErrorBox) {
  Widget("Clock", "Clock.dll").faults[Export::ConfigPlugin] = "Access violation at address 0";
  Run({"Clock"});
  Choose({"Photos Config", "Clock"});
  EXPECT_EQ(h.prompts.Texts(), Lines{"Access violation at address 0"});
  // Masked, so the box may carry other flags as well.
  EXPECT_EQ(h.prompts.boxes.at(0).flags & win::kMbIconError, win::kMbIconError);
}

TEST_F(TrayMenuTest, StaleTagsDoNothing) {
  Widget("Clock", "Clock.dll");
  Run({"Clock"});
  // With one widget, -2 to 0 are the tags in use; -3 and 1 lie just outside. Such tags can arrive
  // when the lists shrink between building the menu and the click.
  for (int tag : {-4, -3, 1, 7}) PluginMenuClick(h.p, tag);
  for (int tag : {-1, 1, 5}) PlugsConfigMenuClick(h.p.photos, tag);
  EXPECT_EQ(h.p.photos.List().size(), 1u);
  EXPECT_EQ(h.widgets.calls.size(), 1u);  // InitPlugin of the running photo
  EXPECT_TRUE(h.shell.opened.empty());
  EXPECT_TRUE(h.prompts.boxes.empty());
}

}  // namespace
}  // namespace lmf
