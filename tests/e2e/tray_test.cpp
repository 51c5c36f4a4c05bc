// The tray icon, its menu as the user meets it, the show case and the global
// hot keys, with the real host and real widget DLLs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/win32/win32_ports.h"

#include <shellapi.h>
#include "sdk/lumifold_messages.h"
#include "tests/e2e/e2e_util.h"
#include "tests/tray_menu_outline.h"

namespace lmf::e2e {
namespace {

using win32::kTrayIconId;
using win32::kTrayWindowClass;

// An application folder with the test widget installed as "Clock" and
// "Frame", running the photos named.
class TrayApp : public AppFolder {
 public:
  TrayApp(const std::string& name, const std::vector<std::string>& photos) : AppFolder(name) {
    for (const char* widget : {"Clock", "Frame"}) {
      const std::string dll = std::string(widget) + ".dll";
      CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\" + dll);
      Write("plugins\\" + std::string(widget) + "\\FRIMLET.ini",
            "[Info]\r\nName=" + std::string(widget) + "\r\nAuthor=Tester\r\ndllName=" + dll + "\r\n");
    }
    std::string theme = "[Info]\r\nAuthor=Tester\r\nNumberOfFrimlet=" + std::to_string(photos.size()) + "\r\n\r\n";
    for (size_t i = 0; i < photos.size(); ++i)
      theme += "[frimlet-" + std::to_string(i) + "]\r\nWidgetIniPath=plugins\\" + photos[i] + "\\FRIMLET.ini\r\nName=" +
               photos[i] + "\r\ndllName=" + photos[i] + ".dll\r\n\r\n";
    Write("Themes\\Default.lmfTheme", theme);
  }
  std::vector<WidgetCall> Calls(const std::string& widget, const std::string& call) const {
    return CallsNamed(ReadWidgetLog(*this, "Res\\Dll\\" + widget + ".log"), call);
  }
  bool WaitForCalls(const std::string& widget, const std::string& call, size_t count) const {
    return WaitFor([&] { return Calls(widget, call).size() >= count; });
  }
};

// The host's tray icon window, where the shell sends the icon's mouse events.
HWND TrayWindow(DWORD pid) { return FindProcessWindow(pid, kTrayWindowClass, false); }

TEST(Tray, RightButtonOpensTheMenuWithItsItems) {
  TrayApp app("tray-menu", {"Clock"});
  app.Write("Themes\\Garden.lmfTheme", "[Info]\r\nNumberOfFrimlet=0\r\n");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  ASSERT_TRUE(app.WaitForCalls("Clock", "InitPlugin", 1));
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  EXPECT_EQ(OpenMenuOutline(app, host.pid(), {"Clock"}), test::kTrayMenuOneClock);
}

TEST(Tray, WithoutPhotosPhotosConfigIsHidden) {
  TrayApp app("tray-no-photos", {"Clock"});
  // The photo's window stays after it is removed, to read the menu.
  app.Write("Res\\Dll\\Clock.cfg", "[Actions]\r\nStayAfterExit=1\r\n");
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(app.WaitForCalls("Clock", "InitPlugin", 1));
  PostMessageA(main, WM_HOST_CLOSEPHOTO, 100, 0);
  ASSERT_TRUE(app.WaitForCalls("Clock", "ExitPlugin", 1));
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  auto lines = OpenMenuOutline(app, host.pid(), {"Clock"});
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{"  Default.lmfTheme [x]", "-", "Options[Ctrl+F12]", "-", "Exit"}));
  Press({VK_ESCAPE});
}

TEST(Tray, ExitByKeysEndsWithCodeFour) {
  TrayApp app("tray-exit", {"Clock", "Frame"});
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  ASSERT_TRUE(app.WaitForCalls("Frame", "InitPlugin", 1));
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  ASSERT_NE(WaitForPopupMenu(host.pid()), nullptr);
  Press({VK_UP, VK_RETURN});  // up from nothing chosen: the last item, Exit
  EXPECT_EQ(host.WaitExit(), 4);
  EXPECT_EQ(app.Calls("Clock", "AlphaOutPlugin").size(), 7u);
  EXPECT_EQ(app.Calls("Frame", "ExitPlugin").size(), 1u);
}

TEST(Tray, AddPhotoByKeysPutsANewPhotoAt200) {
  TrayApp app("tray-add", {"Frame"});
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  ASSERT_TRUE(app.WaitForCalls("Frame", "InitPlugin", 1));
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  ASSERT_NE(WaitForPopupMenu(host.pid()), nullptr);
  // Add Photo, into it (Download more skins...), past Refresh and the separator.
  Press({VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN});
  ASSERT_TRUE(app.WaitForCalls("Clock", "InitPlugin", 1));
  auto init = app.Calls("Clock", "InitPlugin")[0].args;
  EXPECT_EQ(init["IsNew"], "1");
  EXPECT_EQ(init["Left"], "200");
  EXPECT_EQ(init["Top"], "200");
  EXPECT_EQ(init["Index"], "1");
  EXPECT_TRUE(WaitFor([&] { return app.Read("Themes\\Default.lmfTheme").find("NumberOfFrimlet=2") != std::string::npos; }));
}

TEST(Tray, PhotosConfigByKeysOpensThatPhotosSettings) {
  TrayApp app("tray-config", {"Frame", "Clock"});
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  ASSERT_TRUE(app.WaitForCalls("Clock", "InitPlugin", 1));
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  ASSERT_NE(WaitForPopupMenu(host.pid()), nullptr);
  // Up: Exit, Options, Photos Config; into it: the first photo, Frame.
  Press({VK_UP, VK_UP, VK_UP, VK_RIGHT, VK_RETURN});
  ASSERT_TRUE(app.WaitForCalls("Frame", "ConfigPlugin", 1));
  EXPECT_EQ(app.Calls("Frame", "ConfigPlugin")[0].args["PluginID"], app.Calls("Frame", "InitPlugin")[0].args["Instance"]);
  EXPECT_TRUE(app.Calls("Clock", "ConfigPlugin").empty());
}

TEST(Tray, LeftClickTellsEveryPhotoOnceAndOpensNoMenu) {
  TrayApp app("tray-click", {"Clock", "Frame", "Clock"});
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  ASSERT_TRUE(app.WaitForCalls("Clock", "InitPlugin", 2));
  TrayMouse(host.pid(), WM_LBUTTONDOWN);
  TrayMouse(host.pid(), WM_LBUTTONUP);
  ASSERT_TRUE(app.WaitForCalls("Clock", "SetPluginAppActive", 2));
  ASSERT_TRUE(app.WaitForCalls("Frame", "SetPluginAppActive", 1));
  // A right click afterwards opens the menu: a left click never had one open.
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  ASSERT_NE(WaitForPopupMenu(host.pid()), nullptr);
  EXPECT_EQ(app.Calls("Clock", "SetPluginAppActive").size(), 2u);
  EXPECT_EQ(app.Calls("Frame", "SetPluginAppActive").size(), 1u);
  Press({VK_ESCAPE});
}

TEST(Tray, DoubleClickShowsTheOptionsWindowAndActivatesOnce) {
  TrayApp app("tray-double-click", {"Clock"});
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(app.WaitForCalls("Clock", "InitPlugin", 1));
  // What the shell reports of a double click: down, up, double click, up.
  for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) TrayMouse(host.pid(), m);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(main) != FALSE; }));
  // A right click after it opens the menu: everything before has been handled.
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  ASSERT_NE(WaitForPopupMenu(host.pid()), nullptr);
  EXPECT_EQ(app.Calls("Clock", "SetPluginAppActive").size(), 1u);
  Press({VK_ESCAPE});
}

// Whether the shell holds the host's icon: changing nothing in it succeeds
// only for an icon that is there.
bool IconShown(DWORD pid) {
  NOTIFYICONDATAA nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = TrayWindow(pid);
  nid.uID = kTrayIconId;
  return nid.hWnd && Shell_NotifyIconA(NIM_MODIFY, &nid);
}

TEST(Tray, TheIconFollowsTheSettingAndTheHostMessages) {
  TrayApp app("tray-icon", {});
  app.Write("config.ini", "[CONFIG]\r\nEnabledTrayICO=0\r\n");
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitFor([&] { return TrayWindow(host.pid()) != nullptr; }));
  EXPECT_FALSE(IconShown(host.pid()));
  SendMessageA(main, WM_HOST_SHOWTRAYICON, 0, 0);
  EXPECT_TRUE(IconShown(host.pid()));
  SendMessageA(main, WM_HOST_SAVEANDHIDE, 0, 0);
  EXPECT_FALSE(IconShown(host.pid()));
  EXPECT_TRUE(host.Running());
}

// ---- Show case and hot keys ------------------------------------------------

HWND WaitForShowCase(DWORD pid) {
  HWND mask = nullptr;
  WaitFor([&] { return (mask = FindProcessWindow(pid, "TfrmMask", true)) != nullptr; });
  return mask;
}

bool ShowCaseGone(DWORD pid) {
  return WaitFor([&] { return FindProcessWindow(pid, "TfrmMask", true) == nullptr; });
}

// "PluginID/ShowCase" of every MaskPlugin call, in order.
std::vector<std::string> MaskCalls(const TrayApp& app, const std::string& widget) {
  std::vector<std::string> out;
  for (auto& c : app.Calls(widget, "MaskPlugin")) out.push_back(c.args["PluginID"] + "/" + c.args["ShowCase"]);
  return out;
}

TEST(ShowCase, AltF12ShowsTheOverlayAndAClickEndsIt) {
  TrayApp app("showcase", {"Clock", "Clock"});
  app.Write("config.ini", "[CONFIG]\r\nmaskAlphaValue=200\r\n");
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(app.WaitForCalls("Clock", "InitPlugin", 2));
  Chord(VK_MENU, VK_F12);
  HWND mask = WaitForShowCase(host.pid());
  ASSERT_NE(mask, nullptr);
  RECT r{};
  GetWindowRect(mask, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 2000);
  EXPECT_EQ(r.bottom, 1000);
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(mask, nullptr, &alpha, &flags));
  EXPECT_TRUE(flags & LWA_ALPHA);
  EXPECT_EQ(alpha, 200);
  HWND appWnd = GetWindow(main, GW_OWNER);
  EXPECT_EQ(GetWindowLongPtrA(appWnd, GWL_EXSTYLE), WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindowLongPtrA(mask, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
  EXPECT_EQ(GetWindow(mask, GW_OWNER), appWnd);  // no taskbar button of its own
  EXPECT_EQ(MaskCalls(app, "Clock"), (std::vector<std::string>{"1/1", "2/1"}));

  // Pressed again while shown, it changes nothing: input is handled in order,
  // so the click below ends the one show case and no other starts.
  Chord(VK_MENU, VK_F12);
  ClickAt(1000, 800);
  EXPECT_TRUE(ShowCaseGone(host.pid()));
  EXPECT_EQ(MaskCalls(app, "Clock"), (std::vector<std::string>{"1/1", "2/1", "1/0", "2/0"}));

  // A new show case, ended by Esc.
  Chord(VK_MENU, VK_F12);
  ASSERT_NE(WaitForShowCase(host.pid()), nullptr);
  Press({VK_ESCAPE});
  EXPECT_TRUE(ShowCaseGone(host.pid()));
  EXPECT_EQ(MaskCalls(app, "Clock").size(), 8u);

  // And one ended by a side button of the mouse.
  Chord(VK_MENU, VK_F12);
  ASSERT_NE(WaitForShowCase(host.pid()), nullptr);
  SideClickAt(1000, 800);
  EXPECT_TRUE(ShowCaseGone(host.pid()));
  EXPECT_EQ(MaskCalls(app, "Clock").size(), 12u);
}

TEST(ShowCase, APhotoThatFaultsIsReportedAndTheShowCaseStillOpensAndCloses) {
  TrayApp app("showcase-fault", {"Frame", "Clock"});
  app.Write("Res\\Dll\\Frame.cfg", "[MaskPlugin]\r\nFault=av\r\n");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  ASSERT_TRUE(app.WaitForCalls("Clock", "InitPlugin", 1));
  Chord(VK_MENU, VK_F12);
  MessageBoxInfo box;
  ASSERT_TRUE(host.WaitForMessageBox(box));
  DismissMessageBox(box);
  ASSERT_NE(WaitForShowCase(host.pid()), nullptr);
  EXPECT_EQ(MaskCalls(app, "Clock"), (std::vector<std::string>{"1/1"}));
  ClickAt(1000, 800);
  ASSERT_TRUE(host.WaitForMessageBox(box));
  DismissMessageBox(box);
  EXPECT_TRUE(ShowCaseGone(host.pid()));
  EXPECT_EQ(MaskCalls(app, "Clock"), (std::vector<std::string>{"1/1", "1/0"}));
  EXPECT_TRUE(host.Running());
}

TEST(HotKeys, AKeyTakenByAnotherProgramIsRefusedSilentlyAndTheOtherStillWorks) {
  ASSERT_TRUE(RegisterHotKey(nullptr, 1, MOD_ALT, VK_F12));
  TrayApp app("hotkey-taken", {"Clock"});
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(app.WaitForCalls("Clock", "InitPlugin", 1));
  MessageBoxInfo box;
  EXPECT_FALSE(host.WaitForMessageBox(box, 500));

  // Alt+F12 stays ours.
  Chord(VK_MENU, VK_F12);
  MSG msg{};
  EXPECT_TRUE(WaitFor([&] { return PeekMessageA(&msg, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE) != FALSE; }));
  EXPECT_EQ(FindProcessWindow(host.pid(), "TfrmMask", true), nullptr);

  // Ctrl+F12 shows the options window.
  EXPECT_FALSE(IsWindowVisible(main));
  Chord(VK_CONTROL, VK_F12);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(main) != FALSE; }));
  UnregisterHotKey(nullptr, 1);
}

}  // namespace
}  // namespace lmf::e2e
