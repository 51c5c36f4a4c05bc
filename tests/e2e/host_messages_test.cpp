// The messages that reach the running host's main window from other
// processes and from its photos, seen from outside.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/lumifold_messages.h"
#include "tests/e2e/e2e_util.h"

namespace lmf::e2e {
namespace {

// An application folder whose theme runs the test widget as "Clock"
// (clock.dll) and, when asked, a second one as "Other" (other.dll).
class PhotoApp : public AppFolder {
 public:
  PhotoApp(const std::string& name, bool withOther) : AppFolder(name) {
    CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\clock.dll");
    Write("plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\ndllName=clock.dll\r\n");
    std::string theme = "[Info]\r\nAuthor=Bob\r\nGlimraVersion=120\r\nNumberOfFrimlet=" +
                        std::string(withOther ? "2" : "1") + "\r\n\r\n" + Photo(0, "Clock", "clock.dll");
    if (withOther) {
      CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\other.dll");
      Write("plugins\\Other\\FRIMLET.ini", "[Info]\r\nName=Other\r\ndllName=other.dll\r\n");
      theme += Photo(1, "Other", "other.dll");
    }
    Write("Themes\\Default.lmfTheme", theme);
  }
  static std::string Photo(int n, const std::string& folder, const std::string& dll) {
    return "[frimlet-" + std::to_string(n) + "]\r\nWidgetIniPath=plugins\\" + folder + "\\FRIMLET.ini\r\nName=" +
           folder + "\r\ndllName=" + dll + "\r\n\r\n";
  }
  std::string Log(const std::string& dll = "clock") const { return Read("Res\\Dll\\" + dll + ".log"); }
  std::vector<WidgetCall> Calls(const std::string& name, const std::string& dll = "clock") const {
    return CallsNamed(ReadWidgetLog(*this, "Res\\Dll\\" + dll + ".log"), name);
  }
  size_t CallCount(const std::string& name, const std::string& dll = "clock") const {
    return Calls(name, dll).size();
  }
  std::string Theme() const { return Read("Themes\\Default.lmfTheme"); }
};

// Starts the host and waits until its photos run.
HWND StartHost(const PhotoApp& app, HostProcess& host, size_t photos) {
  host = app.Start();
  HWND main = host.WaitForMainWindow();
  if (!main) return nullptr;
  WaitFor([&] {
    return app.CallCount("InitPlugin") + (photos > 1 ? app.CallCount("InitPlugin", "other") : 0) >= photos;
  });
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);  // start-up has finished
  return main;
}

LRESULT SendCopyData(HWND wnd, const std::string& text) {
  std::string bytes = text + '\0';
  COPYDATASTRUCT cds{0, static_cast<DWORD>(bytes.size()), &bytes[0]};
  return SendMessageA(wnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

TEST(HostMessages, InstallNoticeOfAnExistingFileRescansAndTellsTheUser) {
  AppFolder app("notice");
  app.Write("plugins\\New\\FRIMLET.ini", "[Info]\r\nName=New\r\n");
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);

  // The sender waits in SendMessage until the user has closed the box.
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    SendCopyData(main, app.Path("plugins\\New\\FRIMLET.ini"));
    returned = true;
  });
  MessageBoxInfo box;
  ASSERT_TRUE(host.WaitForMessageBox(box));
  EXPECT_EQ(box.text, "Photo skin install succeed.");
  EXPECT_EQ(box.caption, "Lumifold 1.2  (Build 511) ");
  EXPECT_FALSE(WaitFor([&] { return returned.load(); }, 500));
  DismissMessageBox(box);
  sender.join();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(host.Running());
}

TEST(HostMessages, InstallNoticeOfAMissingFileDoesNothing) {
  AppFolder app("notice-missing");
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  SendCopyData(main, app.Path("plugins\\Nothing\\FRIMLET.ini"));
  MessageBoxInfo box;
  EXPECT_FALSE(host.WaitForMessageBox(box, 500)) << box.text;
  EXPECT_TRUE(host.Running());
}

TEST(HostMessages, SaveAndHideWritesTheSettingsAndRenumbersThePhotos) {
  PhotoApp app("save-hide", true);
  HostProcess host;
  HWND main = StartHost(app, host, 2);
  ASSERT_NE(main, nullptr);
  ASSERT_FALSE(app.Exists("config.ini"));
  SendMessageA(main, WM_HOST_SAVEANDHIDE, 0, 0);
  EXPECT_TRUE(app.Exists("config.ini"));
  auto clock = app.Calls("ChangePluginListNum");
  auto other = app.Calls("ChangePluginListNum", "other");
  ASSERT_EQ(clock.size(), 1u);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(clock[0].args["NewIndex"], "0");
  EXPECT_EQ(other[0].args["NewIndex"], "1");
  EXPECT_EQ(app.CallCount("ExitPlugin"), 0u);
  EXPECT_TRUE(host.Running());
}

TEST(HostMessages, TaskbarCreatedSavesStopsEveryPhotoAndEndsTheHost) {
  PhotoApp app("taskbar", true);
  HostProcess host;
  HWND main = StartHost(app, host, 2);
  ASSERT_NE(main, nullptr);
  SendMessageA(main, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
  EXPECT_EQ(host.WaitExit(), 0);
  EXPECT_TRUE(app.Exists("config.ini"));
  EXPECT_NE(app.Theme().find("NumberOfFrimlet=2"), std::string::npos);
  EXPECT_EQ(app.CallCount("ChangePluginListNum") + app.CallCount("ChangePluginListNum", "other"), 0u);
  auto exits = app.Calls("ExitPlugin");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].args["Removing"], "0");
  EXPECT_EQ(app.CallCount("ExitPlugin", "other"), 1u);
}

TEST(HostMessages, QueryEndSessionIsAnsweredTrueAfterTheSaves) {
  PhotoApp app("end-session", false);
  HostProcess host;
  HWND main = StartHost(app, host, 1);
  ASSERT_NE(main, nullptr);
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &answer));
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
  // Both saves were made before the answer came back.
  EXPECT_TRUE(app.Exists("config.ini"));
  EXPECT_EQ(app.CallCount("ChangePluginListNum"), 1u);
  EXPECT_EQ(host.WaitExit(), 0);
}

// A photo may send its close request instead of posting it: it is then
// still inside its own code, which must not be unloaded under it.
TEST(HostMessages, PhotoThatAsksToCloseIsRemovedCleanlyEitherWay) {
  for (const char* mode : {"send", "post"}) {
    SCOPED_TRACE(mode);
    PhotoApp app(std::string("close-") + mode, true);
    app.Write("Res\\Dll\\clock.cfg", std::string("[Actions]\r\nCloseAfterMs=300\r\nCloseMode=") + mode + "\r\n");
    HostProcess host;
    HWND main = StartHost(app, host, 2);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitFor([&] { return app.Log().find("DLL_PROCESS_DETACH") != std::string::npos; }));
    auto asked = app.Calls("AskClose");
    ASSERT_EQ(asked.size(), 1u);
    auto exits = app.Calls("ExitPlugin");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].args["Removing"], "1");
    // The other photo moved up to number 0.
    ASSERT_TRUE(WaitFor([&] { return app.CallCount("ChangePluginListNum", "other") >= 1; }));
    EXPECT_EQ(app.Calls("ChangePluginListNum", "other")[0].args["NewIndex"], "0");
    // The widget may be rewriting the file for its own section just now.
    EXPECT_TRUE(WaitFor([&] { return app.Theme().find("NumberOfFrimlet=1") != std::string::npos; }));
    // The host still answers, shows no box and runs on.
    EXPECT_TRUE(HostAnswers(main));
    MessageBoxInfo box;
    EXPECT_FALSE(host.WaitForMessageBox(box, 500)) << box.text;
    EXPECT_TRUE(host.Running());
  }
}

// The photo's timer runs inside the loop of a box the host shows, and the
// photo sends its close request from there: the host answers first and
// removes it once the photo's code has returned, the box still open.
TEST(HostMessages, APhotoThatAsksToCloseWhileAHostBoxIsOpenIsRemovedCleanly) {
  PhotoApp app("close-in-box", true);
  app.Write("Res\\Dll\\clock.cfg", "[Actions]\r\nCloseAfterMs=3000\r\nCloseMode=send\r\n");
  HostProcess host;
  HWND main = StartHost(app, host, 2);
  ASSERT_NE(main, nullptr);
  // An install notice: the host shows its box and waits in the box's loop.
  std::thread notice([&] { SendCopyData(main, app.Path("plugins\\Other\\FRIMLET.ini")); });
  MessageBoxInfo box;
  ASSERT_TRUE(host.WaitForMessageBox(box));
  ASSERT_EQ(app.CallCount("AskClose"), 0u) << "the photo asked before the box was open";
  EXPECT_TRUE(WaitFor([&] { return app.Log().find("DLL_PROCESS_DETACH") != std::string::npos; }));
  EXPECT_TRUE(IsWindow(box.wnd));
  auto exits = app.Calls("ExitPlugin");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].args["Removing"], "1");
  DismissMessageBox(box);
  notice.join();
  EXPECT_TRUE(WaitFor([&] { return app.Theme().find("NumberOfFrimlet=1") != std::string::npos; }));
  EXPECT_TRUE(HostAnswers(main));
  EXPECT_TRUE(host.Running());
}

TEST(HostMessages, CloseRequestSentByAnotherProgramIsHandledAfterTheAnswer) {
  PhotoApp app("close-posted", false);
  HostProcess host;
  HWND main = StartHost(app, host, 1);
  ASSERT_NE(main, nullptr);
  // Sent from this process: the host answers first and removes the photo after.
  SendMessageA(main, WM_HOST_CLOSEPHOTO, 100, 0);
  ASSERT_TRUE(WaitFor([&] { return app.CallCount("ExitPlugin") == 1; }));
  EXPECT_TRUE(WaitFor([&] { return app.Theme().find("NumberOfFrimlet=0") != std::string::npos; })) << app.Theme();
  EXPECT_TRUE(host.Running());
}

}  // namespace
}  // namespace lmf::e2e
