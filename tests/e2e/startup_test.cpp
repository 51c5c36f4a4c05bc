// The host's start, single instance and hand-off, as a user sees them.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_util.h"

namespace lmf::e2e {
namespace {

TEST(Startup, HostStartsHiddenWithItsMainWindow) {
  AppFolder app("start-hidden");
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(IsWindowVisible(main));
  char caption[64] = {};
  GetWindowTextA(main, caption, sizeof caption);
  EXPECT_STREQ(caption, "Options");
  // The application's own window has no taskbar button: exactly WS_EX_TOOLWINDOW.
  HWND appWnd = GetWindow(main, GW_OWNER);
  ASSERT_NE(appWnd, nullptr);
  EXPECT_EQ(GetWindowLongPtrA(appWnd, GWL_EXSTYLE), WS_EX_TOOLWINDOW);
  EXPECT_FALSE(IsWindowVisible(appWnd));
  EXPECT_TRUE(host.Running());
}

// A save cut off by a kill leaves its temporary file beside the settings or
// the theme; the host's next start takes them away and keeps the files.
TEST(Startup, TheHostRemovesWhatCutOffSavesLeft) {
  AppFolder app("start-leftovers");
  const std::string config = "[CONFIG]\r\nautostart=0\r\n";
  app.Write("config.ini", config);
  app.Write("config.ini.tmp~", "[CONFIG]\r\nauto");
  app.Write("Themes\\Default.lmfTheme.tmp~", "[Info]\r\nNumberOf");
  app.Write("Themes\\Mine.lmfTheme", "[Info]\r\nNumberOfFrimlet=0\r\n");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return !app.Exists("config.ini.tmp~") && !app.Exists("Themes\\Default.lmfTheme.tmp~"); }));
  EXPECT_EQ(app.Read("config.ini"), config);
  EXPECT_TRUE(app.Exists("Themes\\Mine.lmfTheme"));
}

TEST(Startup, SecondCopyShowsRunningAndEnds) {
  AppFolder app("second-copy");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);

  HostProcess second = app.Start();
  MessageBoxInfo box;
  ASSERT_TRUE(second.WaitForMessageBox(box));
  EXPECT_EQ(box.text, "Lumifold is running.");
  EXPECT_EQ(box.caption, "Lumifold 1.2  (Build 511) ");
  EXPECT_EQ(CountMainWindows(second.pid()), 0);
  DismissMessageBox(box);
  EXPECT_EQ(second.WaitExit(), 0);

  EXPECT_TRUE(host.Running());
  EXPECT_EQ(CountMainWindows(host.pid()), 1);
  // The mutex still belongs to the host: another process cannot take it.
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "Lumifold");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(mutex);
}

TEST(Startup, NoMutexBeforeTheHostAndNoneAfterIt) {
  HANDLE before = OpenMutexA(SYNCHRONIZE, FALSE, "Lumifold");
  EXPECT_EQ(before, nullptr);
  AppFolder app("mutex-owner");
  {
    HostProcess host = app.Start();
    ASSERT_NE(host.WaitForMainWindow(), nullptr);
    HANDLE during = OpenMutexA(SYNCHRONIZE, FALSE, "Lumifold");
    EXPECT_NE(during, nullptr);
    if (during) CloseHandle(during);
  }
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Lumifold"), nullptr);
}

TEST(Startup, ArgumentThatIsNoPackageIsIgnored) {
  AppFolder app("odd-argument");
  app.Write("Themes\\Other.lmfTheme", "[Info]\r\n");
  HostProcess host = app.Start({app.Path("Themes\\Other.lmfTheme")});
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  EXPECT_TRUE(host.Running());
}

}  // namespace
}  // namespace lmf::e2e
