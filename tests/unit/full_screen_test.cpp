// Whether the photos get out of the way of the program in front.
#include <gtest/gtest.h>

#include "desktop/full_screen.h"

namespace lmf {
namespace {

ScreenRect Box(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

// The main monitor with its taskbar at the bottom, a second one to its right.
const std::vector<Monitor> kMonitors{
    {Box(0, 0, 1920, 1080), Box(0, 0, 1920, 1040), 96},
    {Box(1920, 0, 1280, 1024), Box(1920, 0, 1280, 1024), 96},
};

// Takes the window by value, so the caller's window stays unchanged and the marked copy can be
// used inline.
FrontWindow Maximised(FrontWindow w, bool titleBar) {
  w.maximised = true;
  w.titleBar = titleBar;
  return w;
}

// Flags not set here keep FrontWindow's defaults; the tests start from this visible window and
// change what they need.
FrontWindow Window(const char* className, ScreenRect rect, const char* exe = "C:\\Apps\\app.exe") {
  FrontWindow w;
  w.className = className;
  w.rect = rect;
  w.visible = true;
  w.exePath = exe;
  return w;
}

// Covering the whole monitor decides, and extra size is allowed. Maximised Notepad on the main
// monitor reaches down to -8 + 1056 = 1048, short of 1080, so it does not cover it. On the second
// monitor it covers everything, and there the title bar tells it from a borderless game. Desktop
// and taskbar windows are ruled out by class name, whatever their size.
TEST(FullScreen, RectangleTest) {
  struct Case {
    const char* what;
    FrontWindow front;
    HideDecision expected;
  } const cases[] = {
      {"exactly the main monitor", Window("GameWnd", Box(0, 0, 1920, 1080)), {true, 0}},
      {"larger than the monitor (borders outside it)", Window("D3D", Box(-8, -8, 1936, 1096)), {true, 0}},
      {"the second monitor", Window("MediaPlayer", Box(1920, 0, 1280, 1024)), {true, 1}},
      {"maximised with the taskbar showing", Maximised(Window("Notepad", Box(-8, -8, 1936, 1056)), true), {}},
      {"maximised on the second monitor, which has no taskbar",
       Maximised(Window("Notepad", Box(1912, -8, 1296, 1040)), true), {}},
      {"a maximised borderless game on the second monitor",
       Maximised(Window("Game", Box(1920, 0, 1280, 1024)), false), {true, 1}},
      {"a normal window", Window("Notepad", Box(100, 100, 800, 600)), {}},
      {"across both monitors, covering neither whole", Window("Wide", Box(960, 0, 1920, 1024)), {}},
      {"the desktop after Show desktop", Window("WorkerW", Box(0, 0, 1920, 1080)), {}},
      {"the desktop (24H2)", Window("Progman", Box(0, 0, 3200, 1080)), {}},
      {"the taskbar", Window("Shell_TrayWnd", Box(0, 0, 1920, 1080)), {}},
      {"the second monitor's taskbar", Window("Shell_SecondaryTrayWnd", Box(1920, 0, 1280, 1024)), {}},
      {"the system's desktop window", Window("#32769", Box(0, 0, 3200, 1080)), {}},
  };
  for (const Case& c : cases) {
    // Shell state unknown, option on and an empty list leave the rectangle as the only reason to
    // hide.
    const HideDecision d = PhotosToHide(c.front, kMonitors, ShellState::Unknown, true, {});
    EXPECT_EQ(d.hide, c.expected.hide) << c.what;
    if (c.expected.hide) EXPECT_EQ(d.monitor, c.expected.monitor) << c.what;
  }
}

TEST(FullScreen, WindowsThatNeverCount) {
  FrontWindow photo = Window("TFrmPhoto", Box(0, 0, 1920, 1080));
  photo.isPhoto = true;
  FrontWindow hidden = Window("GameWnd", Box(0, 0, 1920, 1080));
  hidden.visible = false;
  FrontWindow minimised = Window("GameWnd", Box(0, 0, 1920, 1080));
  minimised.minimised = true;
  // All three rectangles cover the main monitor exactly, so the one flag changed on each is what
  // rules it out. The braces copy the windows, so the flags must be set before this loop.
  for (const FrontWindow& w : {photo, hidden, minimised}) {
    EXPECT_FALSE(PhotosToHide(w, kMonitors, ShellState::Unknown, true, {}).hide) << w.className;
    EXPECT_FALSE(CoversItsMonitor(w, kMonitors, nullptr));
  }
  // The photo's own exe is in the list and the shell reports full screen, so the photo check has
  // to win over both.
  EXPECT_FALSE(PhotosToHide(photo, kMonitors, ShellState::FullScreen, true, {"app.exe"}).hide)
      << "a photo never hides the photos";
  EXPECT_FALSE(PhotosToHide(Window("Game", Box(0, 0, 1920, 1080)), {}, ShellState::Unknown, true, {}).hide)
      << "no monitor known";
}

TEST(FullScreen, ShellStateAndTheSwitch) {
  // Covers no monitor, so any hiding of this window comes from the shell's state alone.
  const FrontWindow slides = Window("screenClass", Box(100, 100, 800, 600));
  // The shell's word counts where it says full screen; the window's monitor hides.
  EXPECT_EQ(PhotosToHide(slides, kMonitors, ShellState::FullScreen, true, {}).monitor, 0);
  EXPECT_TRUE(PhotosToHide(slides, kMonitors, ShellState::FullScreen, true, {}).hide);
  EXPECT_FALSE(PhotosToHide(slides, kMonitors, ShellState::Normal, true, {}).hide);
  // The rectangle test counts even where the shell says nothing is full screen (Wine).
  const FrontWindow game = Window("GameWnd", Box(0, 0, 1920, 1080));
  EXPECT_TRUE(PhotosToHide(game, kMonitors, ShellState::Normal, true, {}).hide);
  // The option off: full screen hides nothing, the list still does.
  EXPECT_FALSE(PhotosToHide(game, kMonitors, ShellState::FullScreen, false, {}).hide);
  // APP.EXE matches app.exe, the file name in the window's default path.
  EXPECT_TRUE(PhotosToHide(game, kMonitors, ShellState::Unknown, false, {"APP.EXE"}).hide);
}

TEST(FullScreen, ProgramList) {
  // Blanks around an entry and a folder in front of it do not matter, and the empty entry must
  // match nothing, not even an empty path. A hex escape runs on over following hex digits, so the
  // character after \xE9 must not be one.
  const std::vector<std::string> list{"game.exe", "  Player.EXE ", "", "C:\\Tools\\slides.exe", "\xE9t\xE9.exe"};
  struct Case {
    const char* exe;
    bool listed;
  } const cases[] = {
      {"C:\\Games\\game.exe", true},
      {"C:\\Games\\GAME.EXE", true},
      {"game.exe", true},
      {"D:\\player.exe", true},
      {"E:\\other\\Slides.exe", true},  // only the file name counts
      {"C:\\x\\\xC9T\xC9.exe", true},   // the file system's letter case
      {"C:\\Games\\game.exe.bak", false},
      {"C:\\Games\\mygame.exe", false},
      {"C:\\game.exe\\other.exe", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramListed(c.exe, list), c.listed) << c.exe;

  // A listed program in front hides every photo, full screen or not.
  const HideDecision d =
      PhotosToHide(Window("Edit", Box(100, 100, 400, 300), "C:\\Games\\game.exe"), kMonitors, ShellState::Unknown, true, list);
  EXPECT_TRUE(d.hide);
  // -1 stands for every monitor: unlike a full screen window, a listed program is not tied to the
  // one it stands on.
  EXPECT_EQ(d.monitor, -1);
  EXPECT_FALSE(PhotosToHide(Window("Edit", Box(100, 100, 400, 300)), kMonitors, ShellState::Unknown, true, list).hide);
}

}  // namespace
}  // namespace lmf
