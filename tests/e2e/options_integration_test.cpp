// The options window together with the rest of the host: shown from the tray
// menu and the hot keys, its settings reaching the show case and the hot
// keys, its photo list following every change of the running photos.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "adapters/win32/win32_ports.h"
#include "tests/e2e/e2e_util.h"

namespace lmf::e2e {
namespace {

using win32::kTrayCallbackMessage;
using win32::kTrayIconId;
using win32::kTrayWindowClass;

constexpr UINT kDumpMenuMessage = WM_APP + 10;  // see tests/widgets/test_widget.cpp
constexpr int kAltF11 = 0x8000 | VK_F11;  // Alt+F11 as a shortcut code

// Moves the cursor to a corner where no window of the test opens.
void ParkCursor() { SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2); }

// Whether the combination is free: only a key no program holds can be taken.
bool HotKeyFree(UINT mods, UINT vk) {
  if (!RegisterHotKey(nullptr, 0x3FFF, mods, vk)) return false;
  UnregisterHotKey(nullptr, 0x3FFF);
  return true;
}

// ---- The host -----------------------------------------------------------------

// An application folder with the test widget installed as "Clock" and
// "Frame"; the theme Default.lmfTheme runs the photos named.
class OptionsApp : public ::testing::Test {
 protected:
  void Prepare(const std::string& name, const std::vector<std::string>& photos) {
    app_ = std::make_unique<AppFolder>(name);
    for (const char* widget : {"Clock", "Frame"}) {
      const std::string dll = std::string(widget) + ".dll";
      app_->CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\" + dll);
      app_->Write("plugins\\" + std::string(widget) + "\\FRIMLET.ini",
                  "[Info]\r\nName=" + std::string(widget) + "\r\nAuthor=Tester\r\ndllName=" + dll + "\r\n");
    }
    WriteTheme("Default.lmfTheme", photos);
  }
  void WriteTheme(const std::string& file, const std::vector<std::string>& photos) {
    std::string theme = "[Info]\r\nAuthor=Tester\r\nNumberOfFrimlet=" + std::to_string(photos.size()) + "\r\n\r\n";
    for (size_t i = 0; i < photos.size(); ++i)
      theme += "[frimlet-" + std::to_string(i) + "]\r\nWidgetIniPath=plugins\\" + photos[i] + "\\FRIMLET.ini\r\nName=" +
               photos[i] + "\r\ndllName=" + photos[i] + ".dll\r\n\r\n";
    app_->Write("Themes\\" + file, theme);
  }
  // Starts the host and waits until the photos run and the list shows them.
  void Start(int photos) {
    host_ = app_->Start();
    main_ = host_.WaitForMainWindow();
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(WaitFor([&] { return (list_ = FindChild(main_, "ListBox")) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return Lines().size() == static_cast<size_t>(photos); }));
    ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(host_.pid(), kTrayWindowClass, false) != nullptr; }));
    ASSERT_TRUE(HostAnswers(main_));
    general_ = GetParent(FindChild(main_, "Button", "Run this program when Windows starts"));
    ASSERT_NE(general_, nullptr);
  }

  std::vector<WidgetCall> Calls(const std::string& widget, const std::string& call) const {
    return CallsNamed(ReadWidgetLog(*app_, "Res\\Dll\\" + widget + ".log"), call);
  }
  // "PluginID/ShowCase" of every MaskPlugin call of the widget, in order.
  std::vector<std::string> MaskCalls(const std::string& widget) const {
    std::vector<std::string> out;
    for (auto& c : Calls(widget, "MaskPlugin")) out.push_back(c.args["PluginID"] + "/" + c.args["ShowCase"]);
    return out;
  }

  // The list's lines as a screen reader reads them. The wide message: text
  // asked for across processes in the narrow form comes back mangled on Wine.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    const LRESULT n = SendMessageW(list_, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      wchar_t text[256] = {};
      if (SendMessageW(list_, LB_GETTEXTLEN, i, 0) >= 255) return {"<too long>"};
      SendMessageW(list_, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      lines.emplace_back(text, text + wcslen(text));
    }
    return lines;
  }

  // The show case's hot-key box: the second on the page, after "Show Options HotKey".
  HWND MainHotKeyBox() const {
    const std::vector<HWND> boxes = FindChildren(main_, "msctls_hotkey32");
    return boxes.size() == 2 ? boxes[1] : nullptr;
  }
  // Which page shows: 0 general, 1 photo list, -1 the window is hidden.
  int ShownPage() const {
    if (!IsWindowVisible(main_)) return -1;
    if (IsWindowVisible(general_) && !IsWindowVisible(GetParent(list_))) return 0;
    if (IsWindowVisible(GetParent(list_)) && !IsWindowVisible(general_)) return 1;
    return -2;
  }
  bool WaitForPage(int page) {
    return WaitFor([&] { return ShownPage() == page; });
  }
  void Cancel() {
    PostMessageA(FindChild(main_, "Button", "Cancel"), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitForPage(-1));
  }

  // The tray icon's mouse events, as the shell sends them.
  void TrayMouse(UINT mouseMessage) {
    HWND tray = FindProcessWindow(host_.pid(), kTrayWindowClass, false);
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(PostMessageA(tray, kTrayCallbackMessage, kTrayIconId, mouseMessage));
  }
  HWND WaitForPopupMenu() const {
    HWND menu = nullptr;
    WaitFor([&] { return (menu = FindProcessWindow(host_.pid(), "#32768", true)) != nullptr; });
    return menu;
  }
  bool MenuGone() const {
    return WaitFor([&] { return FindProcessWindow(host_.pid(), "#32768", true) == nullptr; });
  }
  // Opens the tray menu and walks it with the keys given.
  void TrayMenuKeys(std::initializer_list<WORD> keys) {
    TrayMouse(WM_RBUTTONDOWN);
    ASSERT_NE(WaitForPopupMenu(), nullptr);
    Press(keys);
    ASSERT_TRUE(MenuGone());
  }

  // The open menu as lines, read inside the host by a photo (of either
  // widget, each logs to its own file): submenu items indented, "-" a
  // separator. Every item must be owner-drawn and still carry its caption.
  std::vector<std::string> OpenMenuOutline() {
    HWND popup = WaitForPopupMenu();
    HWND photo = FindProcessWindow(host_.pid(), "LmfTestWidget", false);
    if (!popup || !photo) return {"no menu or no photo"};
    const size_t clock = Calls("Clock", "MenuItem").size(), frame = Calls("Frame", "MenuItem").size();
    if (SendMessageA(photo, kDumpMenuMessage, 0, reinterpret_cast<LPARAM>(popup)) <= 0) return {"menu unreadable"};
    auto items = Calls("Clock", "MenuItem");
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(clock));
    if (items.empty()) {
      items = Calls("Frame", "MenuItem");
      items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(frame));
    }
    std::vector<std::string> lines;
    for (auto& item : items) {
      auto& a = item.args;
      if (a["OwnerDraw"] != "1") lines.push_back("not owner-drawn:");
      lines.push_back(std::string(2 * std::stoul(a["Level"]), ' ') + (a["Separator"] == "1" ? "-" : a["Caption"]));
    }
    return lines;
  }

  HWND WaitForShowCase() const {
    HWND mask = nullptr;
    WaitFor([&] { return (mask = FindProcessWindow(host_.pid(), "TfrmMask", true)) != nullptr; });
    return mask;
  }
  // The overlay is hidden at once and freed once its close is done.
  bool ShowCaseGone() const {
    return WaitFor([&] { return FindProcessWindow(host_.pid(), "TfrmMask", false) == nullptr; });
  }
  // Presses `key` with Alt and then Ctrl+F12, the options key: once the
  // window shows, the first press has been handled too, in order.
  std::string AltKeyStartsNoShowCase(WORD key) {
    EXPECT_EQ(ShownPage(), -1);
    const size_t before = MaskCalls("Clock").size();
    Chord(VK_MENU, key);
    Chord(VK_CONTROL, VK_F12);
    if (!WaitFor([&] { return IsWindowVisible(main_) != FALSE; })) return "the options key did nothing";
    HostAnswers(main_);
    if (FindProcessWindow(host_.pid(), "TfrmMask", true)) return "a show case is shown";
    if (FindProcessWindow(host_.pid(), "TfrmMask", false)) return "a hidden overlay is left";
    if (MaskCalls("Clock").size() != before) return "the photos were told of a show case";
    return "none";
  }

  std::unique_ptr<AppFolder> app_;
  HostProcess host_;
  HWND main_ = nullptr;
  HWND list_ = nullptr;
  HWND general_ = nullptr;
};

TEST_F(OptionsApp, TheSliderSetsTheNextShowCasesOpacityEvenAfterCancel) {
  Prepare("opt-int-slider", {"Clock"});
  Start(1);
  Chord(VK_CONTROL, VK_F12);
  ASSERT_TRUE(WaitForPage(0));
  HWND slider = FindChild(main_, "msctls_trackbar32");
  ASSERT_NE(slider, nullptr);
  // What the trackbar does when the user lets go of the thumb at 37.
  SendMessageA(slider, TBM_SETPOS, TRUE, 37);
  SendMessageA(GetParent(slider), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 37), reinterpret_cast<LPARAM>(slider));
  SendMessageA(GetParent(slider), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
  EXPECT_NE(FindChild(main_, "Static", "[37]"), nullptr);
  Cancel();

  Chord(VK_MENU, VK_F12);
  HWND mask = WaitForShowCase();
  ASSERT_NE(mask, nullptr);
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(mask, nullptr, &alpha, &flags));
  EXPECT_TRUE(flags & LWA_ALPHA);
  EXPECT_EQ(alpha, 37);
  ClickAt(1000, 800);
  EXPECT_TRUE(ShowCaseGone());
  EXPECT_EQ(MaskCalls("Clock"), (std::vector<std::string>{"1/1", "1/0"}));
  EXPECT_TRUE(host_.Running());
}

TEST_F(OptionsApp, AChangedHotKeyTakesEffectOnOkOnly) {
  Prepare("opt-int-hotkey", {"Clock"});
  Start(1);
  ASSERT_TRUE(HotKeyFree(MOD_ALT, VK_F11));
  Chord(VK_CONTROL, VK_F12);
  ASSERT_TRUE(WaitForPage(0));
  HWND box = MainHotKeyBox();
  ASSERT_NE(box, nullptr);
  SendMessageA(box, HKM_SETHOTKEY, MAKEWORD(VK_F11, HOTKEYF_ALT), 0);
  Cancel();

  // Cancel: Alt+F12 still starts the show case, Alt+F11 is nobody's.
  EXPECT_FALSE(HotKeyFree(MOD_ALT, VK_F12));
  EXPECT_TRUE(HotKeyFree(MOD_ALT, VK_F11));
  Chord(VK_MENU, VK_F12);
  ASSERT_NE(WaitForShowCase(), nullptr);
  ClickAt(1000, 800);
  ASSERT_TRUE(ShowCaseGone());
  EXPECT_EQ(AltKeyStartsNoShowCase(VK_F11), "none");
  ASSERT_TRUE(WaitForPage(0));

  // The box still holds the new key; OK applies it.
  EXPECT_EQ(SendMessageA(box, HKM_GETHOTKEY, 0, 0), MAKEWORD(VK_F11, HOTKEYF_ALT));
  PostMessageA(FindChild(main_, "Button", "OK"), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitForPage(-1));
  ASSERT_TRUE(HostAnswers(main_));
  EXPECT_TRUE(HotKeyFree(MOD_ALT, VK_F12));
  EXPECT_FALSE(HotKeyFree(MOD_ALT, VK_F11));
  Chord(VK_MENU, VK_F11);
  ASSERT_NE(WaitForShowCase(), nullptr);
  ClickAt(1000, 800);
  ASSERT_TRUE(ShowCaseGone());
  EXPECT_EQ(AltKeyStartsNoShowCase(VK_F12), "none");
  EXPECT_NE(app_->Read("config.ini").find("HotKeyMain=" + std::to_string(kAltF11) + "\r\n"), std::string::npos)
      << app_->Read("config.ini");
  // The tray menu names the new key.
  Cancel();
  TrayMouse(WM_RBUTTONDOWN);
  auto outline = OpenMenuOutline();
  EXPECT_NE(std::find(outline.begin(), outline.end(), "Show case[Alt+F11]"), outline.end());
  Press({VK_ESCAPE});
  EXPECT_TRUE(MenuGone());
}

TEST_F(OptionsApp, EscInTheShownWindowEndsTheShowCase) {
  Prepare("opt-int-esc", {"Clock"});
  Start(1);
  Chord(VK_CONTROL, VK_F12);
  ASSERT_TRUE(WaitForPage(0));
  Chord(VK_MENU, VK_F12);
  ASSERT_NE(WaitForShowCase(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return MaskCalls("Clock").size() == 1; }));
  // The key reaches a control of the window; the form sees it first.
  PostMessageA(FindChild(main_, "Button", "Enabled TrayIcon"), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  EXPECT_TRUE(ShowCaseGone());
  EXPECT_EQ(MaskCalls("Clock"), (std::vector<std::string>{"1/1", "1/0"}));
  // Esc is no cancel button: the window stays.
  ASSERT_TRUE(HostAnswers(main_));
  EXPECT_EQ(ShownPage(), 0);
}

TEST_F(OptionsApp, AddButtonAndContextMenuOfTheList) {
  Prepare("opt-int-add", {"Frame"});
  Start(1);
  // A cursor over a menu as it opens would pick the item below it.
  ParkCursor();
  // "Manage Photos..." is the second item.
  TrayMenuKeys({VK_DOWN, VK_DOWN, VK_RETURN});
  ASSERT_TRUE(WaitForPage(1));

  HWND add = FindChild(main_, "Button", "Add");
  ASSERT_NE(add, nullptr);
  PostMessageA(add, BM_CLICK, 0, 0);
  HWND popup = WaitForPopupMenu();
  ASSERT_NE(popup, nullptr);
  RECT button{}, menu{};
  GetWindowRect(add, &button);
  GetWindowRect(popup, &menu);
  EXPECT_EQ(menu.left, button.left);
  EXPECT_EQ(menu.top, button.bottom + 1);  // top + height + 1
  EXPECT_EQ(OpenMenuOutline(), (std::vector<std::string>{"Clock", "Frame"}));
  Press({VK_ESCAPE});
  ASSERT_TRUE(MenuGone());

  // A right click on the list opens its own menu.
  RECT rc{};
  GetWindowRect(list_, &rc);
  ClickAt(rc.left + 60, rc.top + 18, true);
  ASSERT_NE(WaitForPopupMenu(), nullptr);
  EXPECT_EQ(OpenMenuOutline(), (std::vector<std::string>{"Add", "Close", "Config", "-", "Download more skins..."}));
  Press({VK_ESCAPE});
  ASSERT_TRUE(MenuGone());

  // The context-menu key opens it too; its "Close" asks first.
  ClickAt(rc.left + 60, rc.top + 18);  // the first line, and the focus
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list_, LB_GETCURSEL, 0, 0) == 0; }));
  ParkCursor();
  Press({VK_APPS});
  ASSERT_NE(WaitForPopupMenu(), nullptr);
  Press({VK_DOWN, VK_DOWN, VK_RETURN});
  MessageBoxInfo box;
  ASSERT_TRUE(host_.WaitForMessageBox(box));
  EXPECT_EQ(box.text, "Delete the photo?");
  EXPECT_EQ(box.caption, "Confirm");
  DismissMessageBox(box, IDCANCEL);
  ASSERT_TRUE(HostAnswers(main_));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Frame"}));
  EXPECT_TRUE(Calls("Frame", "ExitPlugin").empty());

  // Its "Add" opens the Add button's menu.
  Press({VK_APPS});
  ASSERT_NE(WaitForPopupMenu(), nullptr);
  Press({VK_DOWN, VK_RETURN});
  EXPECT_TRUE(WaitFor([&] { return OpenMenuOutline() == std::vector<std::string>{"Clock", "Frame"}; }));
  Press({VK_ESCAPE});
  ASSERT_TRUE(MenuGone());

  // The first widget of the Add button's menu: a new photo at 200, 200 and a new line.
  PostMessageA(add, BM_CLICK, 0, 0);
  ASSERT_NE(WaitForPopupMenu(), nullptr);
  Press({VK_DOWN, VK_RETURN});
  ASSERT_TRUE(WaitFor([&] { return Calls("Clock", "InitPlugin").size() == 1; }));
  auto init = Calls("Clock", "InitPlugin")[0].args;
  EXPECT_EQ(init["Left"], "200");
  EXPECT_EQ(init["Top"], "200");
  EXPECT_TRUE(WaitFor([&] { return Lines() == std::vector<std::string>{"Frame", "Clock"}; }));
}

TEST_F(OptionsApp, EachWayOfShowingPicksItsPage) {
  Prepare("opt-int-pages", {"Clock"});
  Start(1);
  struct Step {
    const char* how;
    int page;
  };
  // "Manage Photos..." is the second item; "Options[...]" the second from the end.
  const Step steps[] = {{"manage", 1}, {"hotkey", 1}, {"double", 1}, {"options", 0},
                        {"hotkey", 0}, {"double", 0}, {"manage", 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.how);
    const std::string how = s.how;
    if (how == "manage") {
      TrayMenuKeys({VK_DOWN, VK_DOWN, VK_RETURN});
    } else if (how == "options") {
      TrayMenuKeys({VK_UP, VK_UP, VK_RETURN});
    } else if (how == "hotkey") {
      Chord(VK_CONTROL, VK_F12);
    } else {
      for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) TrayMouse(m);
    }
    EXPECT_TRUE(WaitForPage(s.page)) << ShownPage();
    Cancel();
  }
}

// Whether `upper` lies above `lower` among the top-level windows.
bool Above(HWND upper, HWND lower) {
  for (HWND w = GetWindow(lower, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
    if (w == upper) return true;
  return false;
}

// A plain window of another program (the test's own) over the options
// window.
class Cover {
 public:
  explicit Cover(HWND over) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "LmfTestCover";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassA(&wc);  // fails harmlessly once registered
    RECT rc{};
    GetWindowRect(over, &rc);
    wnd_ = CreateWindowExA(0, wc.lpszClassName, "Another program", WS_OVERLAPPEDWINDOW, rc.left - 20, rc.top - 20,
                           rc.right - rc.left + 40, rc.bottom - rc.top + 40, nullptr, nullptr, wc.hInstance, nullptr);
    // Shown without taking the activation: the keys the test presses next
    // must reach the host's tray menu, never this window.
    SetWindowPos(wnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Pump();
  }
  // Puts it on top while it is not: a window shown by a program that is not
  // the active one may open below. (Wine lets no other program's window take
  // the activation from the host's, and a click into it, sent as input,
  // could reach the tray menu opened next.)
  bool OnTopOf(HWND other) {
    Pump();
    if (!Above(wnd_, other)) SetWindowPos(wnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return Above(wnd_, other);
  }
  ~Cover() { DestroyWindow(wnd_); }
  HWND wnd() const { return wnd_; }
  // The cover's own messages (activation going away, painting).
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }

 private:
  HWND wnd_ = nullptr;
};

TEST_F(OptionsApp, EachWayOfShowingBringsTheCoveredWindowBackToTheTop) {
  Prepare("opt-int-top", {"Clock"});
  Start(1);
  // Options from the tray menu is left out: under Wine the window it shows
  // again becomes the active one but often stays below the cover all the
  // same; the unit test of the tray menu holds that way.
  for (const std::string how : {"double", "hotkey"}) {
    SCOPED_TRACE(how);
    Chord(VK_CONTROL, VK_F12);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main_) != FALSE; }));
    ASSERT_TRUE(HostAnswers(main_));
    {
      Cover cover(main_);
      ASSERT_TRUE(WaitFor([&] { return cover.OnTopOf(main_); }));
      auto show = [&] {
        if (how == "double") {
          for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) TrayMouse(m);
        } else {
          Chord(VK_CONTROL, VK_F12);
        }
      };
      auto above = [&] {
        cover.Pump();
        return Above(main_, cover.wnd());
      };
      show();
      // Wine sometimes leaves a window it raises for another program below
      // the active one; the same way of showing, once more, must then do it.
      if (!WaitFor(above, 5000)) show();
      EXPECT_TRUE(WaitFor(above));
      EXPECT_TRUE(IsWindowVisible(main_));
    }
    Cancel();
  }
}

TEST_F(OptionsApp, TheListFollowsAThemeChosenInTheTrayMenu) {
  Prepare("opt-int-theme", {"Clock"});
  WriteTheme("Garden.lmfTheme", {"Frame", "Clock", "Frame"});
  Start(1);
  TrayMouse(WM_RBUTTONDOWN);
  auto outline = OpenMenuOutline();
  // The theme files follow the Themes submenu's separator, in listing order.
  auto themes = std::find(outline.begin(), outline.end(), "Themes");
  ASSERT_NE(themes, outline.end());
  auto garden = std::find(themes, outline.end(), "  Garden.lmfTheme");
  ASSERT_NE(garden, outline.end());
  const int downs = static_cast<int>(garden - themes) - 2;  // from "Open...", past the separator
  Press({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT});
  for (int i = 0; i < downs; ++i) Press({VK_DOWN});
  Press({VK_RETURN});
  ASSERT_TRUE(MenuGone());
  EXPECT_TRUE(WaitFor([&] { return Lines() == std::vector<std::string>{"Frame", "Clock", "Frame"}; }));
  EXPECT_TRUE(WaitFor([&] { return Calls("Frame", "InitPlugin").size() == 2; }));
  EXPECT_EQ(static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0)), 3);
}

}  // namespace
}  // namespace lmf::e2e
