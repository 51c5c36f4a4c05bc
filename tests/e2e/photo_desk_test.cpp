// The photos on a real desktop: the host finds each photo's window (the test
// widget has no GetPluginWindow, so by the windows its start made), records
// where it stands and puts it back, keeps its level, and hides the photos
// under a full-screen window or a listed program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"

using namespace lmf::e2e;

namespace {

constexpr char kClass[] = "LmfTestWidget";
constexpr char kLayouts[] = "Themes\\Default.lmfTheme.layouts";

class DeskApp : public AppFolder {
 public:
  DeskApp(const std::string& name, int photos, const std::string& config = "") : AppFolder(name) {
    CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\Clock.dll");
    Write("plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\nAuthor=Tester\r\ndllName=Clock.dll\r\n");
    std::string theme = "[Info]\r\nAuthor=Tester\r\nNumberOfFrimlet=" + std::to_string(photos) + "\r\n\r\n";
    for (int i = 0; i < photos; ++i)
      theme += "[frimlet-" + std::to_string(i) +
               "]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET.ini\r\nName=Clock\r\ndllName=Clock.dll\r\n\r\n";
    Write("Themes\\Default.lmfTheme", theme);
    Write("config.ini", "[CONFIG]\r\nautostart=0\r\n" + config);
  }
};

// The visible photo windows of the host, in the order of their titles
// ("TestWidget <index>").
std::vector<HWND> Photos(DWORD pid, size_t count) {
  std::vector<HWND> found;
  WaitFor([&] {
    found.assign(count, nullptr);
    size_t seen = 0;
    for (HWND w = FindWindowExA(nullptr, nullptr, kClass, nullptr); w; w = FindWindowExA(nullptr, w, kClass, nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      char title[64] = "";
      GetWindowTextA(w, title, sizeof title);
      const size_t index = static_cast<size_t>(std::atoi(title + 11));
      if (owner == pid && IsWindowVisible(w) && index < count && !found[index]) {
        found[index] = w;
        ++seen;
      }
    }
    return seen == count;
  });
  return found;
}

void MoveTo(HWND wnd, int left, int top) {
  SetWindowPos(wnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window of this process in front: covering the whole screen, or an
// ordinary small one.
HWND FrontWindow(bool fullScreen) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LmfDeskFront";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RegisterClassA(&wc);
  HWND w = fullScreen ? CreateWindowExA(0, wc.lpszClassName, "Film", WS_POPUP | WS_VISIBLE, 0, 0,
                                        GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                        nullptr, wc.hInstance, nullptr)
                      : CreateWindowExA(0, wc.lpszClassName, "Editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 500,
                                        300, 200, nullptr, nullptr, wc.hInstance, nullptr);
  SetForegroundWindow(w);
  return w;
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

bool WaitWhilePumping(const std::function<bool()>& done, int ms = 5000) {
  return WaitFor(
      [&] {
        Pump();
        return done();
      },
      ms);
}

bool IsTopmost(HWND w) { return (GetWindowLongPtrA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// True when `lower` comes after `upper` in the z-order.
bool Below(HWND lower, HWND upper) {
  for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
    if (w == lower) return true;
  return false;
}

}  // namespace

// A photo whose widget does not name its window is found by the window its
// start made: where the user leaves it is recorded once it is still, and the
// next start puts it back there; a display change under which the system
// moves it off every screen ends with the photo at its place again.
TEST(PhotoDesk, APhotoIsFoundByItsWindowRecordedAndPutBack) {
  DeskApp app("desk-place", 1);
  {
    HostProcess host = app.Start();
    HWND main = host.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    std::vector<HWND> photos = Photos(host.pid(), 1);
    ASSERT_NE(photos[0], nullptr);
    EXPECT_EQ(WindowPlace(photos[0]), "200,200,328,328");  // where the widget put it
    MoveTo(photos[0], 300, 180);
    ASSERT_TRUE(WaitFor([&] { return app.Read(kLayouts).find("0=300,180,428,308") != std::string::npos; }))
        << app.Read(kLayouts);

    // The displays change: the system moves the photo away meanwhile, and
    // once they settle it is back where it was.
    SendMessageA(main, WM_DISPLAYCHANGE, 32, MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    MoveTo(photos[0], 5000, 5000);
    EXPECT_TRUE(WaitFor([&] { return WindowPlace(photos[0]) == "300,180,428,308"; })) << WindowPlace(photos[0]);
    EXPECT_NE(app.Read(kLayouts).find("0=300,180,428,308"), std::string::npos) << app.Read(kLayouts);
    host.Kill();
  }
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  std::vector<HWND> photos = Photos(host.pid(), 1);
  ASSERT_NE(photos[0], nullptr);
  EXPECT_TRUE(WaitFor([&] { return WindowPlace(photos[0]) == "300,180,428,308"; })) << WindowPlace(photos[0]);
}

// A record that lies off every screen (a file edited by hand, a monitor
// gone) brings the photo into the nearest work area, its size kept.
TEST(PhotoDesk, APlaceOffEveryScreenIsBroughtIntoTheWorkArea) {
  DeskApp app("desk-off", 1);
  {
    HostProcess host = app.Start();
    ASSERT_NE(host.WaitForMainWindow(), nullptr);
    std::vector<HWND> photos = Photos(host.pid(), 1);
    ASSERT_NE(photos[0], nullptr);
    MoveTo(photos[0], 100, 100);
    ASSERT_TRUE(WaitFor([&] { return app.Read(kLayouts).find("0=100,100,228,228") != std::string::npos; }));
  }
  std::string text = app.Read(kLayouts);
  text.replace(text.find("0=100,100,228,228"), 17, "0=9000,-700,9128,-572");
  app.Write(kLayouts, text);
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  std::vector<HWND> photos = Photos(host.pid(), 1);
  ASSERT_NE(photos[0], nullptr);
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const std::string expected = std::to_string(work.right - 128) + "," + std::to_string(work.top) + "," +
                               std::to_string(work.right) + "," + std::to_string(work.top + 128);
  EXPECT_TRUE(WaitFor([&] { return WindowPlace(photos[0]) == expected; })) << WindowPlace(photos[0]);
}

// A window covering the screen hides every photo on it, and its end shows
// them again at their places; with the setting off it hides nothing. A
// listed program hides them while any window of it is in front.
TEST(PhotoDesk, PhotosHideUnderAFullScreenWindowAndAListedProgram) {
  struct Case {
    const char* config;
    bool fullScreen;
    bool hides;
  } cases[] = {
      {"", true, true},
      {"HideForFullScreen=0\r\n", true, false},
      {"", false, false},
      {"HideForPrograms=notepad.exe; E2E_PHOTO_DESK_TEST.EXE\r\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config) + (c.fullScreen ? " full screen" : " small window"));
    DeskApp app("desk-hide", 2, c.config);
    HostProcess host = app.Start();
    ASSERT_NE(host.WaitForMainWindow(), nullptr);
    std::vector<HWND> photos = Photos(host.pid(), 2);
    ASSERT_NE(photos[1], nullptr);
    MoveTo(photos[1], 400, 300);
    const std::string place = WindowPlace(photos[1]);
    HWND front = FrontWindow(c.fullScreen);
    auto hidden = [&] { return !IsWindowVisible(photos[0]) && !IsWindowVisible(photos[1]); };
    if (c.hides) {
      EXPECT_TRUE(WaitWhilePumping(hidden));
      EXPECT_EQ(GetForegroundWindow(), front);  // the program in front keeps the foreground
    } else {
      WaitWhilePumping(hidden, 1500);
      EXPECT_TRUE(IsWindowVisible(photos[0]) && IsWindowVisible(photos[1]));
    }
    DestroyWindow(front);
    EXPECT_TRUE(WaitWhilePumping([&] { return IsWindowVisible(photos[0]) && IsWindowVisible(photos[1]); }));
    EXPECT_EQ(WindowPlace(photos[1]), place);
  }
}

// "Always on top" and "On the desktop" as the layouts file keeps them: the
// z-order shows them, and the show case raises every photo and puts each
// back at its own level.
TEST(PhotoDesk, LevelsShowInTheZOrderAndSurviveTheShowCase) {
  DeskApp app("desk-levels", 2);
  app.Write(kLayouts, "[Positions]\r\n0=top\r\n1=desktop\r\n");
  HWND editor = FrontWindow(false);
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  std::vector<HWND> photos = Photos(host.pid(), 2);
  ASSERT_NE(photos[1], nullptr);
  auto levelsKept = [&] {
    return IsTopmost(photos[0]) && !IsTopmost(photos[1]) && Below(photos[1], editor) && Below(editor, photos[0]);
  };
  EXPECT_TRUE(WaitWhilePumping(levelsKept));

  Chord(VK_MENU, VK_F12);
  HWND mask = nullptr;
  ASSERT_TRUE(WaitWhilePumping([&] { return (mask = FindProcessWindow(host.pid(), "TfrmMask", true)) != nullptr; }));
  EXPECT_TRUE(WaitWhilePumping([&] { return IsTopmost(photos[1]) && Below(mask, photos[1]); }));
  Press({VK_ESCAPE});
  ASSERT_TRUE(WaitWhilePumping([&] { return FindProcessWindow(host.pid(), "TfrmMask", true) == nullptr; }));
  EXPECT_TRUE(WaitWhilePumping(levelsKept));
  DestroyWindow(editor);
}
