// The photo desk over fake windows: which windows the host takes for a
// photo, the layouts file following saves, display sets, removals and new
// themes, hiding under the window in front, and the levels.
#include <gtest/gtest.h>

#include <map>

#include "desktop/photo_desk.h"
#include "startup/host.h"
#include "tests/unit/theme_fixture.h"
#include "themes/theme.h"

namespace lmf::test {
namespace {

constexpr char kLayoutsPath[] = "C:\\APP\\Themes\\Default.lmfTheme.layouts";
const Monitor kLeft{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96};
const Monitor kRight{{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, 96};
const Monitor kLaptop{{0, 0, 1366, 768}, {0, 0, 1366, 728}, 120};

class FakeDesk : public DeskWindows {
 public:
  std::vector<Monitor> Monitors() override { return monitors; }
  bool WindowRect(WindowHandle wnd, ScreenRect& rect) override {
    auto it = rects.find(wnd);
    if (it == rects.end()) return false;
    rect = it->second;
    return true;
  }
  bool IsVisible(WindowHandle wnd) override { return !hidden.count(wnd); }
  void Place(WindowHandle wnd, const ScreenRect& rect) override {
    rects[wnd] = rect;
    placed.push_back(wnd);
  }
  void SetLevel(WindowHandle wnd, PositionMode mode) override { levels.push_back({wnd, mode}); }
  void RaiseNormal(WindowHandle wnd) override { raised.push_back(wnd); }
  void SetHidden(WindowHandle wnd, bool hide) override {
    if (hide)
      hidden.insert(wnd);
    else
      hidden.erase(wnd);
  }
  std::vector<TreeWindow> ShellTree() override { return tree; }
  FrontWindow Front(WindowHandle wnd) override { return fronts[wnd]; }
  ShellState UserState() override { return ShellState::Unknown; }

  std::vector<Monitor> monitors{kLeft};
  std::map<WindowHandle, ScreenRect> rects;
  std::set<WindowHandle> hidden;
  std::vector<WindowHandle> placed, raised;
  std::vector<std::pair<WindowHandle, PositionMode>> levels;
  std::vector<TreeWindow> tree;
  std::map<WindowHandle, FrontWindow> fronts;
};

// Each photo's start makes one window on the host's thread, 0x5000 + its
// load number, at 100 px steps; the widget does not name it.
class Desk : public ThemeFixture {
 protected:
  Desk() {
    Widget("Clock", "clock.dll");
    h.p.desk.SetWindows(&desk);
    h.windows.threadWindows = {0xB0};  // the host's own
    h.widgets.onCall = [this](const auto& c) {
      if (c.e != Export::InitPlugin) return;
      const WindowHandle w = 0x5000 + static_cast<WindowHandle>(made++);
      h.windows.threadWindows.push_back(w);
      const int x = 100 * static_cast<int>(made);
      desk.rects[w] = {x, x, x + 128, x + 128};
    };
  }
  void Start(int photos) {
    std::string theme = Header(photos);
    for (int i = 0; i < photos; ++i) theme += Photo(i, "Clock", "clock.dll");
    h.files.Put(kTheme, theme);
    SwitchTheme(h.p.photos, h.p.themeFile, h.p.desk, "Default.lmfTheme");
  }
  WindowHandle WindowOf(int photo) const { return h.p.photos.List()[static_cast<size_t>(photo)]->Windows.at(0); }
  void Save() { SaveTheme(h.p.photos, h.p.themeFile, h.p.desk, "Default.lmfTheme", false); }
  Layouts Saved() const { return ParseLayouts(h.files.Get(kLayoutsPath)); }

  FakeDesk desk;
  int made = 0;
};

TEST_F(Desk, APhotosWindowsAreTheOneItNamesElseThoseItsStartMade) {
  struct Case {
    const char* name;
    bool exported;
    bool faults;
    std::int32_t answer;
    std::vector<WindowHandle> expected;
  } cases[] = {
      {"named", true, false, 0x7000, {0x7000}},
      {"not exported", false, false, 0, {0x5000}},
      {"named none", true, false, 0, {0x5000}},
      {"faults", true, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWidgetLibraries::Dll& dll = h.widgets.Add("C:\\APP\\Res\\Dll\\clock.dll");
    dll.results.erase(Export::GetPluginWindow);
    dll.faults.erase(Export::GetPluginWindow);
    if (c.exported && !c.faults) dll.results[Export::GetPluginWindow] = c.answer;
    if (c.faults) dll.faults[Export::GetPluginWindow] = "access violation";
    made = 0;
    h.windows.threadWindows = {0xB0};
    Start(1);
    EXPECT_EQ(h.p.photos.List()[0]->Windows, c.expected);
    EXPECT_EQ(h.p.photos.List()[0]->Faults, c.faults ? 1 : 0);
    h.p.photos.StopAll();
  }
}

TEST_F(Desk, EachDisplaySetKeepsItsOwnArrangement) {
  Start(2);
  desk.Place(WindowOf(0), {10, 20, 138, 148});
  Save();
  const Layouts docked = Saved();
  ASSERT_NE(docked.Find(DisplaySetKey({kLeft})), nullptr);
  EXPECT_EQ(docked.Find(DisplaySetKey({kLeft}))->at(0), (ScreenRect{10, 20, 138, 148}));

  // Undocked: nothing recorded for the laptop's screen, so the photos keep
  // their places; the user arranges them differently.
  desk.monitors = {kLaptop};
  desk.placed.clear();
  h.p.desk.DisplaysSettled();
  EXPECT_TRUE(desk.placed.empty());
  desk.Place(WindowOf(1), {900, 500, 1028, 628});
  h.p.desk.PhotoMoved();
  EXPECT_EQ(Saved().Find(DisplaySetKey({kLaptop}))->at(1), (ScreenRect{900, 500, 1028, 628}));

  // Docked again: the first arrangement, exactly.
  desk.monitors = {kLeft};
  h.p.desk.DisplaysSettled();
  EXPECT_EQ(desk.rects[WindowOf(0)], (ScreenRect{10, 20, 138, 148}));
  EXPECT_EQ(desk.rects[WindowOf(1)], (ScreenRect{200, 200, 328, 328}));
  // The laptop's arrangement is still there for the next time.
  EXPECT_EQ(Saved().Find(DisplaySetKey({kLaptop}))->at(1), (ScreenRect{900, 500, 1028, 628}));

  // A second monitor comes and goes: the photo moved onto it goes back to
  // its place recorded for the one monitor, and nothing recorded changes.
  desk.monitors = {kLeft, kRight};
  desk.Place(WindowOf(1), {3000, 300, 3128, 428});
  desk.monitors = {kLeft};
  const std::string before = h.files.Get(kLayoutsPath);
  h.p.desk.DisplaysSettled();
  EXPECT_EQ(desk.rects[WindowOf(1)], (ScreenRect{200, 200, 328, 328}));
  EXPECT_EQ(h.files.Get(kLayoutsPath), before);
}

TEST_F(Desk, ThePhotosStartAtTheirPlacesForTheseDisplays) {
  Layouts recorded;
  recorded.Record(DisplaySetKey({kLeft}), {{1, {640, 480, 768, 608}}});
  recorded.SetMode(0, PositionMode::AlwaysOnTop);
  h.files.Put(kLayoutsPath, LayoutsText(recorded));
  Start(2);
  EXPECT_EQ(desk.rects[WindowOf(0)], (ScreenRect{100, 100, 228, 228}));  // not recorded: where it started
  EXPECT_EQ(desk.rects[WindowOf(1)], (ScreenRect{640, 480, 768, 608}));
  EXPECT_EQ(desk.levels, (std::vector<std::pair<WindowHandle, PositionMode>>{{WindowOf(0), PositionMode::AlwaysOnTop}}));
}

TEST_F(Desk, TheLayoutsFollowTheThemesRenumberingAndANewTheme) {
  Start(3);
  h.p.desk.SetMode(2, PositionMode::OnDesktop);
  Save();
  const ScreenRect third = desk.rects[WindowOf(2)];
  h.p.photos.Remove(0);
  const Layouts after = Saved();
  EXPECT_EQ(after.Mode(1), PositionMode::OnDesktop);
  EXPECT_EQ(after.Mode(2), PositionMode::AsWidgetSets);
  EXPECT_EQ(after.Find(DisplaySetKey({kLeft}))->at(1), third);
  EXPECT_EQ(after.Find(DisplaySetKey({kLeft}))->count(2), 0u);

  // A new theme made under the name of an old one starts without its
  // layouts: an empty theme leaves no file.
  h.files.Put("C:\\APP\\Themes\\New.lmfTheme.layouts", "[Positions]\r\n0=top\r\n");
  h.p.themes.CloseCurrentTheme();
  SaveTheme(h.p.photos, h.p.themeFile, h.p.desk, "New.lmfTheme", false);
  EXPECT_FALSE(h.files.Has("C:\\APP\\Themes\\New.lmfTheme.layouts"));
  EXPECT_TRUE(h.files.Has(kLayoutsPath));  // the old theme keeps its own
}

TEST_F(Desk, AFailedWriteIsTracedAndLosesNothingElse) {
  Start(1);
  h.files.failWrites.insert("c:\\app\\themes\\default.lmftheme.layouts");
  EXPECT_NO_THROW(Save());
  ASSERT_FALSE(h.process.traces.empty());
  EXPECT_NE(h.process.traces.back().find("Default.lmfTheme.layouts"), std::string::npos);
  EXPECT_TRUE(h.files.Has(kTheme));
}

TEST_F(Desk, PhotosHideUnderTheWindowInFrontAndComeBackAtTheirLevel) {
  desk.monitors = {kLeft, kRight};
  Start(2);
  desk.Place(WindowOf(1), {2000, 100, 2128, 228});  // on the right monitor
  h.p.desk.SetMode(0, PositionMode::OnDesktop);
  desk.levels.clear();

  FrontWindow game;
  game.className = "GameWindow";
  game.rect = kLeft.rect;
  game.visible = true;
  game.exePath = "C:\\Games\\game.exe";
  desk.fronts[0x900] = game;
  FrontWindow editor = game;
  editor.rect = {100, 100, 900, 700};
  editor.exePath = "C:\\Tools\\editor.exe";
  desk.fronts[0x901] = editor;

  h.p.desk.ForegroundChanged(0x900);
  EXPECT_EQ(desk.hidden, (std::set<WindowHandle>{WindowOf(0)}));  // only the game's monitor
  h.p.desk.ForegroundChanged(0x901);
  EXPECT_TRUE(desk.hidden.empty());
  EXPECT_EQ(desk.levels, (std::vector<std::pair<WindowHandle, PositionMode>>{{WindowOf(0), PositionMode::OnDesktop}}));

  // A listed program hides them all; the setting off leaves full screen alone.
  h.p.cfg.HideForPrograms = "notepad.exe; EDITOR.EXE";
  h.p.desk.SettingsChanged();
  EXPECT_EQ(desk.hidden.size(), 2u);
  h.p.cfg.HideForPrograms.clear();
  h.p.cfg.HideForFullScreen = false;
  h.p.desk.ForegroundChanged(0x900);
  EXPECT_TRUE(desk.hidden.empty());

  // A photo in front (the user clicked one) never hides the others.
  h.p.cfg.HideForFullScreen = true;
  h.p.desk.ForegroundChanged(0x900);
  h.p.desk.ForegroundChanged(WindowOf(1));
  EXPECT_TRUE(desk.hidden.empty());
}

TEST_F(Desk, ShowDesktopBringsThePhotosKeptOnTheDesktopBackAboveIt) {
  Start(2);
  h.p.desk.SetMode(1, PositionMode::OnDesktop);
  // 11 24H2 after Win+D: Progman holds the icons and the wallpaper's WorkerW.
  desk.tree = {{0x100, 0, "Shell_TrayWnd", true, {0, 1040, 1920, 1080}},
               {0x300, 0, kProgmanClass, true, kLeft.rect},
               {0x200, 0, "Notepad", true, {100, 100, 900, 700}},
               {0x301, 0x300, kDesktopIconsClass, true, kLeft.rect},
               {0x302, 0x300, kWorkerWClass, true, kLeft.rect}};
  h.p.desk.ForegroundChanged(0x200);
  EXPECT_TRUE(desk.raised.empty());
  h.p.desk.ForegroundChanged(0x301);
  EXPECT_EQ(desk.raised, (std::vector<WindowHandle>{WindowOf(1)}));
  EXPECT_TRUE(desk.hidden.empty());
}

TEST_F(Desk, AModeIsKeptAndAppliedAndLeavingTheTopClearsIt) {
  Start(1);
  h.p.desk.SetMode(0, PositionMode::AlwaysOnTop);
  EXPECT_EQ(Saved().Mode(0), PositionMode::AlwaysOnTop);
  h.p.desk.SetMode(0, PositionMode::AsWidgetSets);
  h.p.desk.SetMode(0, PositionMode::AsWidgetSets);  // nothing more to undo
  EXPECT_EQ(desk.levels, (std::vector<std::pair<WindowHandle, PositionMode>>{
                             {WindowOf(0), PositionMode::AlwaysOnTop}, {WindowOf(0), PositionMode::AsWidgetSets}}));
  EXPECT_EQ(Saved().Mode(0), PositionMode::AsWidgetSets);
}

TEST(ProgramList, SplitsOnSemicolonsCommasAndLinesAndDropsBlanks) {
  EXPECT_EQ(SplitProgramList(" a.exe;; B.EXE ,c d.exe\r\n"), (std::vector<std::string>{"a.exe", "B.EXE", "c d.exe"}));
  EXPECT_TRUE(SplitProgramList(" ; ").empty());
}

}  // namespace
}  // namespace lmf::test
