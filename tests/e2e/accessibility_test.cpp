// The options window for keyboard and screen-reader users, with the real
// host: the Tab order, the photo list's keys, the accessible names read the
// way a screen reader reads them (oleacc), high contrast, and the faults a
// photo's line tells of in its tool tip.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>
#include <oleacc.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_accessible.h"
#include "tests/e2e/e2e_util.h"

namespace lmf::e2e {
namespace {

constexpr UINT kDumpToolTipsMessage = WM_APP + 11;  // see tests/widgets/test_widget.cpp
constexpr char kHideBox[] = "Hide photos while a full-screen program is in front";
constexpr char kHideLabel[] = "Hide photos while these programs are in front (file names, separated by ;):";

std::string Text(HWND wnd) {
  char buf[512] = {};
  GetWindowTextA(wnd, buf, sizeof buf);
  return buf;
}

std::string Class(HWND wnd) {
  char buf[64] = {};
  GetClassNameA(wnd, buf, sizeof buf);
  return buf;
}

// "Button 'OK'", as a failure message names a control.
std::string Describe(HWND wnd) { return wnd ? Class(wnd) + " '" + Text(wnd) + "'" : std::string("(none)"); }

class Accessibility : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr);
  }
  static void TearDownTestSuite() {
    Gdiplus::GdiplusShutdown(gdiplus_);
    CoUninitialize();
  }

  // Clock and Bad, photos of the test widget; Bad's ConfigPlugin faults.
  void Start(const std::string& name) {
    app_ = std::make_unique<AppFolder>(name);
    std::string theme = "[Info]\r\nAuthor=Bob\r\nNumberOfFrimlet=2\r\n\r\n";
    int i = 0;
    for (const char* photo : {"Clock", "Bad"}) {
      const std::string dll = std::string(photo) == "Clock" ? "clock.dll" : "bad.dll";
      app_->CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\" + dll);
      app_->Write("plugins\\" + std::string(photo) + "\\FRIMLET.ini",
                  "[Info]\r\nName=" + std::string(photo) + "\r\nAuthor=Tester\r\ndllName=" + dll + "\r\n");
      theme += "[frimlet-" + std::to_string(i++) + "]\r\nWidgetIniPath=plugins\\" + photo + "\\FRIMLET.ini\r\nName=" +
               photo + "\r\ndllName=" + dll + "\r\n\r\n";
    }
    app_->Write("Res\\Dll\\bad.cfg", "[ConfigPlugin]\r\nFault=av\r\n");
    app_->Write("Themes\\Default.lmfTheme", theme);
    host_ = app_->Start();
    main_ = host_.WaitForMainWindow();
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(WaitFor([&] { return (list_ = FindChild(main_, "ListBox")) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return SendMessageA(list_, LB_GETCOUNT, 0, 0) == 2; }));
    ASSERT_TRUE(HostAnswers(main_));
  }
  HWND General() const { return GetParent(FindChild(main_, "Button", "Run this program when Windows starts")); }
  // Shows the window on the page that holds `control`, in front, with the
  // keyboard's focus on `control`.
  void ShowOn(HWND control) {
    HWND page = GetParent(control);
    ShowWindow(page == General() ? GetParent(list_) : General(), SW_HIDE);
    ShowWindow(page, SW_SHOW);
    ShowWindow(main_, SW_SHOW);
    SetForegroundWindow(main_);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == main_; }));
    HostAnswers(main_);
    // The keyboard brings the focus there, as a user would.
    for (int i = 0; i < 12 && Focus() != control; ++i) Key(VK_TAB);
    ASSERT_EQ(Focus(), control) << Describe(Focus());
  }
  HWND Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(main_, nullptr), &info);
    return info.hwndFocus;
  }
  // Presses a key and waits until the host has handled it.
  void Key(WORD vk, WORD modifier = 0) {
    if (modifier) Chord(modifier, vk);
    else Press({vk});
    Sleep(100);
    HostAnswers(main_);
  }
  std::vector<WidgetCall> Log(const std::string& dll) const {
    return ReadWidgetLog(*app_, "Res\\Dll\\" + dll + ".log");
  }

  static ULONG_PTR gdiplus_;
  std::unique_ptr<AppFolder> app_;
  HostProcess host_;
  HWND main_ = nullptr;
  HWND list_ = nullptr;
};

ULONG_PTR Accessibility::gdiplus_ = 0;

TEST_F(Accessibility, TabWalksEveryControlInOrderAndSpaceWorksTheBoxes) {
  Start("a11y-tab");
  HWND autostart = FindChild(main_, "Button", "Run this program when Windows starts");
  ShowOn(autostart);
  // The focus shows after a key even when the window had it hidden, as a
  // window opened with the mouse may (Windows; Wine never hides it).
  SendMessageA(main_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
  struct Stop {
    const char* cls;
    const char* caption;
  };
  // Each label comes right before the control it names.
  const Stop general[] = {{"msctls_hotkey32", "Show Options HotKey"}, {"msctls_trackbar32", "Transparence"},
                          {"msctls_hotkey32", "HotKey"},              {"Button", "Enabled TrayIcon"},
                          {"Button", "Custom trayicon"},              {"Edit", ""},
                          {"Button", kHideBox},                       {"Button", "OK"},
                          {"Button", "Cancel"},                       {"Button", "Get widgets..."},
                          {"Button", "Run this program when Windows starts"}};
  for (const Stop& stop : general) {
    Key(VK_TAB);
    EXPECT_EQ(Describe(Focus()), Class(FindChild(main_, stop.cls, stop.caption)) + " '" + stop.caption + "'");
    EXPECT_FALSE(SendMessageA(Focus(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) << stop.caption;
  }
  // Shift+Tab walks back.
  Key(VK_TAB, VK_SHIFT);
  EXPECT_EQ(Describe(Focus()), "Button 'Get widgets...'");
  Key(VK_TAB);
  ASSERT_EQ(Focus(), autostart);
  const LRESULT before = SendMessageA(autostart, BM_GETCHECK, 0, 0);
  Key(VK_SPACE);
  EXPECT_NE(SendMessageA(autostart, BM_GETCHECK, 0, 0), before);

  ShowOn(FindChild(main_, "Button", "Add"));
  for (const char* stop : {"Button 'Delete'", "Button 'Config'", "ListBox 'Photos'", "Edit ''", "Button 'OK'",
                           "Button 'Cancel'", "Button 'Get widgets...'", "Button 'Add'"}) {
    Key(VK_TAB);
    EXPECT_EQ(Describe(Focus()), stop);
  }
  // Space presses the focused button: Add opens its menu of widgets.
  Press({VK_SPACE});
  EXPECT_NE(WaitForPopupMenu(host_.pid(), 5000), nullptr);
  Press({VK_ESCAPE});
  ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(host_.pid(), "#32768", true) == nullptr; }));
  // And OK, reached by Tab, closes the window.
  ShowOn(FindChild(main_, "Button", "OK"));
  Key(VK_SPACE);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(main_); }));
  EXPECT_TRUE(WaitFor([&] { return app_->Exists("config.ini"); }));  // OK saves
}

TEST_F(Accessibility, ThePhotoListAnswersArrowsDeleteEnterAndTheMenuKeys) {
  Start("a11y-list");
  ShowOn(list_);
  Key(VK_DOWN);
  EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 0);
  Key(VK_DOWN);
  EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 1);
  Key(VK_UP);
  ASSERT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 0);

  // A screen reader asking where the focus is hears the selected line.
  EXPECT_EQ(Accessible(list_).FocusedChild(), 1);
  Key(VK_DOWN);
  EXPECT_EQ(Accessible(list_).FocusedChild(), 2);
  Key(VK_UP);
  EXPECT_EQ(Accessible(list_).FocusedChild(), 1);

  // Enter configures the selected photo; it does not press OK.
  Key(VK_RETURN);
  ASSERT_TRUE(WaitFor([&] { return CallsNamed(Log("clock"), "ConfigPlugin").size() == 1; }));
  EXPECT_TRUE(IsWindowVisible(main_));

  // Delete asks as the Delete button does.
  Key(VK_DELETE);
  MessageBoxInfo box;
  ASSERT_TRUE(host_.WaitForMessageBox(box));
  EXPECT_EQ(box.text, "Delete the photo?");
  DismissMessageBox(box, IDCANCEL);
  ShowOn(list_);

  // The context-menu key and Shift+F10 open the list's menu; Esc closes it.
  for (bool shiftF10 : {false, true}) {
    SCOPED_TRACE(shiftF10 ? "Shift+F10" : "menu key");
    if (shiftF10) Chord(VK_SHIFT, VK_F10);
    else Press({VK_APPS});
    HWND menu = WaitForPopupMenu(host_.pid(), 5000);
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> outline = OpenMenuOutline(*app_, host_.pid(), {"clock", "bad"});
    EXPECT_EQ(outline, (std::vector<std::string>{"Add", "Close", "Config", "-", "Download more skins..."}));
    Press({VK_ESCAPE});
    ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(host_.pid(), "#32768", true) == nullptr; }));
    HostAnswers(main_);
    ShowOn(list_);
  }
}

// What a drop-down list of the host shows: asked, as GetWindowText does not
// ask another process's controls.
std::string Shown(HWND combo) {
  const LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return "";
  // In Unicode: the host's controls are Unicode windows, and the text of an
  // item is not converted between processes.
  wchar_t text[128] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
  return std::string(text, text + wcslen(text));
}

TEST_F(Accessibility, ThePositionListSetsTheSelectedPhotosModeFromTheKeyboard) {
  Start("a11y-position");
  const std::string layouts = "Themes\\Default.lmfTheme.layouts";
  HWND position = FindChild(main_, "ComboBox");
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(Accessible(position).Name(), "Position");

  // No line selected: greyed and empty, and Tab passes it by.
  ShowOn(list_);
  ASSERT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_FALSE(IsWindowEnabled(position));
  EXPECT_EQ(Shown(position), "");

  // The second photo selected: its mode shows; the arrow keys choose another.
  Key(VK_DOWN);
  Key(VK_DOWN);
  ASSERT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(position) && Shown(position) == "As the widget sets it"; }));
  Key(VK_TAB);
  ASSERT_EQ(Focus(), position) << Describe(Focus());
  Key(VK_DOWN);
  EXPECT_EQ(Shown(position), "On the desktop");
  // (The photos' places follow, once they have come to rest.)
  EXPECT_TRUE(WaitFor([&] { return app_->Read(layouts).rfind("[Positions]\r\n1=desktop\r\n\r\n", 0) == 0; }))
      << app_->Read(layouts);
  // LMF_DOCS_DIR asks for the picture of the photo list page for the docs.
  if (const char* docs = std::getenv("LMF_DOCS_DIR")) {
    HostAnswers(main_);
    RECT area{};
    GetWindowRect(main_, &area);
    SaveScreenPng(area, WinPath(docs) + "\\options-desk.png");
  }

  // The first photo shows its own mode, the second its new one.
  Key(VK_TAB, VK_SHIFT);
  ASSERT_EQ(Focus(), list_);
  Key(VK_UP);
  EXPECT_TRUE(WaitFor([&] { return Shown(position) == "As the widget sets it"; }));
  Key(VK_DOWN);
  EXPECT_TRUE(WaitFor([&] { return Shown(position) == "On the desktop"; }));
}

TEST_F(Accessibility, EveryControlHasItsCaptionOrLabelAsItsName) {
  Start("a11y-names");
  struct Named {
    const char* cls;
    const char* caption;  // how the control is found; nullptr: the first of its class
    const char* name;
  };
  const Named controls[] = {
      {"Button", "Run this program when Windows starts", "Run this program when Windows starts"},
      {"msctls_hotkey32", "Show Options HotKey", "Show Options HotKey"},
      {"msctls_trackbar32", nullptr, "Transparence"},
      {"msctls_hotkey32", "HotKey", "HotKey"},
      {"Button", "Enabled TrayIcon", "Enabled TrayIcon"},
      {"Button", "Custom trayicon", "Custom trayicon"},
      {"Edit", nullptr, "Custom trayicon"},  // the path box, named by the check box before it
      {"Button", kHideBox, kHideBox},
      {"Button", "Add", "Add"},
      {"Button", "Delete", "Delete"},
      {"Button", "Config", "Config"},
      {"ListBox", nullptr, "Photos"},
      {"ComboBox", nullptr, "Position"},
      {"Button", "OK", "OK"},
      {"Button", "Cancel", "Cancel"},
      {"Button", "Get widgets...", "Get widgets..."},
  };
  for (const Named& c : controls) {
    SCOPED_TRACE(c.name);
    HWND wnd = FindChild(main_, c.cls, c.caption);
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(Accessible(wnd).Name(), c.name);
  }
  // The program list is named by its label.
  EXPECT_EQ(Accessible(GetWindow(FindChild(main_, "Static", kHideLabel), GW_HWNDNEXT)).Name(), kHideLabel);

  // The owner-drawn list names each photo and tells which one is selected.
  SendMessageA(list_, LB_SETCURSEL, 1, 0);
  Accessible list(list_);
  ASSERT_NE(list.object, nullptr);
  EXPECT_EQ(list.Children(), 2);
  EXPECT_EQ(list.Role(CHILDID_SELF), ROLE_SYSTEM_LIST);
  EXPECT_EQ(list.Name(1), "Clock");
  EXPECT_EQ(list.Name(2), "Bad");
  EXPECT_EQ(list.Role(2), ROLE_SYSTEM_LISTITEM);
  EXPECT_FALSE(list.State(1) & STATE_SYSTEM_SELECTED);
  EXPECT_TRUE(list.State(2) & STATE_SYSTEM_SELECTED);
  VARIANT selection;
  VariantInit(&selection);
  ASSERT_EQ(list.object->get_accSelection(&selection), S_OK);
  EXPECT_EQ(selection.vt, VT_I4);
  EXPECT_EQ(selection.lVal, 2);

  // The show case's overlay has a name too.
  Chord(VK_MENU, VK_F12);
  HWND mask = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (mask = FindProcessWindow(host_.pid(), "TfrmMask", true)) != nullptr; }));
  EXPECT_EQ(Accessible(mask).Name(), "Show case");
  Press({VK_ESCAPE});
}

struct ToolTipWindows {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectToolTips(HWND wnd, LPARAM lp) {
  auto* c = reinterpret_cast<ToolTipWindows*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(wnd, &owner);
  char cls[64] = {};
  GetClassNameA(wnd, cls, sizeof cls);
  if (owner == c->pid && lstrcmpiA(cls, TOOLTIPS_CLASSA) == 0) c->found.push_back(wnd);
  return TRUE;
}

// The line's tool tips, as the host's tool-tip windows hold them: id -> text,
// for the tools of the photo list.
std::map<std::string, std::string> LineTips(const AppFolder& app, DWORD pid, HWND list) {
  HWND photo = FindProcessWindow(pid, "LmfTestWidget", false);
  ToolTipWindows ctx{pid, {}};
  EnumWindows(CollectToolTips, reinterpret_cast<LPARAM>(&ctx));
  // Whichever photo answers logs them.
  auto logged = [&] {
    auto all = CallsNamed(ReadWidgetLog(app, "Res\\Dll\\clock.log"), "ToolTip");
    for (const auto& c : CallsNamed(ReadWidgetLog(app, "Res\\Dll\\bad.log"), "ToolTip")) all.push_back(c);
    return all;
  };
  const size_t before = logged().size();
  for (HWND tips : ctx.found) SendMessageA(photo, kDumpToolTipsMessage, 0, reinterpret_cast<LPARAM>(tips));
  std::map<std::string, std::string> lines;
  const auto now = logged();
  const std::string listId = std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(list)));
  for (size_t i = before; i < now.size(); ++i)
    if (now[i].args.at("Window") == listId) lines[now[i].args.at("Id")] = now[i].args.at("Text");
  return lines;
}

TEST_F(Accessibility, APhotosLineTellsOfItsFaultsInItsToolTip) {
  Start("a11y-faults");
  ShowOn(list_);
  EXPECT_TRUE(LineTips(*app_, host_.pid(), list_).empty());
  for (int i = 1; i <= 3; ++i) {
    SendMessageA(list_, LB_SETCURSEL, 1, 0);
    PostMessageA(FindChild(main_, "Button", "Config"), BM_CLICK, 0, 0);
    MessageBoxInfo box;  // the fault reaches the top-level error handler
    ASSERT_TRUE(host_.WaitForMessageBox(box)) << "running " << host_.Running() << " exit " << host_.WaitExit(0)
                                              << " calls " << CallsNamed(Log("bad"), "ConfigPlugin").size()
                                              << " crash record " << app_->Read("crash-record.ini");
    EXPECT_NE(box.text.find("Access violation"), std::string::npos) << box.text;
    DismissMessageBox(box);
    const auto tips = LineTips(*app_, host_.pid(), list_);
    EXPECT_EQ(tips.count("0"), 0u);  // Clock never faulted
    ASSERT_EQ(tips.count("1"), 1u);
    EXPECT_EQ(tips.at("1"), std::to_string(i) + (i == 1 ? " fault" : " faults") +
                                " since start; last: access violation in ConfigPlugin");
  }
  // A screen reader hears it as the line's description.
  EXPECT_EQ(Accessible(list_).Description(2), "3 faults since start; last: access violation in ConfigPlugin");
  EXPECT_EQ(Accessible(list_).Description(1), "");

  // LMF_DOCS_DIR asks for the picture of the tool tip for the docs.
  if (const char* docs = std::getenv("LMF_DOCS_DIR")) {
    ShowOn(list_);
    SendMessageA(list_, LB_SETCURSEL, 0, 0);
    RECT line{};
    SendMessageA(list_, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&line));
    POINT at{line.left + 60, (line.top + line.bottom) / 2};
    ClientToScreen(list_, &at);
    SetCursorPos(at.x - 5, at.y);
    Sleep(100);
    SetCursorPos(at.x, at.y);
    HWND tip = nullptr;
    WaitFor([&] { return (tip = FindProcessWindow(host_.pid(), TOOLTIPS_CLASSA, true)) != nullptr; }, 5000);
    // The tip has its place and size once it is shown, and the host has painted it.
    WaitFor([&] {
      RECT r{};
      return tip && IsWindowVisible(tip) && GetWindowRect(tip, &r) && r.right > r.left && HostAnswers(main_);
    }, 5000);
    RECT area{};
    GetWindowRect(main_, &area);
    if (tip) {
      RECT tipRect{};
      GetWindowRect(tip, &tipRect);
      UnionRect(&area, &area, &tipRect);
    }
    SaveScreenPng(area, WinPath(docs) + "\\options-photo-faults.png");
  }
}

TEST_F(Accessibility, HighContrastDrawsThePhotoListInTheSystemColours) {
  Start("a11y-contrast");
  ShowOn(list_);
  SendMessageA(list_, LB_SETCURSEL, 1, 0);
  auto pixel = [&](int x, int y) {
    RedrawWindow(list_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HostAnswers(main_);
    POINT pt{x, y};
    ClientToScreen(list_, &pt);
    auto read = [&] {
      HDC screen = GetDC(nullptr);
      const COLORREF c = GetPixel(screen, pt.x, pt.y);
      ReleaseDC(nullptr, screen);
      return c;
    };
    // The screen has taken the repaint once the pixel reads the same twice in a row.
    COLORREF last = read(), now = CLR_INVALID;
    WaitFor([&] {
      now = read();
      const bool settled = now == last;
      last = now;
      return settled;
    }, 3000);
    return now;
  };
  // Off: the fixed colours of the selected line.
  EXPECT_EQ(pixel(200, 60), RGB(177, 185, 207));
  EXPECT_EQ(pixel(200, 36), RGB(10, 36, 106));

  // High contrast on for the prefix's session, off again whatever happens.
  struct Contrast {
    explicit Contrast(bool on) { Set(on); }
    ~Contrast() { Set(false); }
    static bool Set(bool on) {
      HIGHCONTRASTA hc{};
      hc.cbSize = sizeof hc;
      hc.dwFlags = on ? HCF_HIGHCONTRASTON : 0;
      return SystemParametersInfoA(SPI_SETHIGHCONTRAST, sizeof hc, &hc, SPIF_SENDCHANGE) != FALSE;
    }
  };
  {
    Contrast on(true);
    HIGHCONTRASTA now{};
    now.cbSize = sizeof now;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof now, &now, 0));
    // Wine's high contrast is a stub that never reports itself on: there the
    // colours of high contrast are checked by the unit tests alone.
    if (!(now.dwFlags & HCF_HIGHCONTRASTON)) GTEST_SKIP() << "SPI_SETHIGHCONTRAST does not take here";
    EXPECT_EQ(pixel(200, 60), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(pixel(200, 36), GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  EXPECT_EQ(pixel(200, 60), RGB(177, 185, 207));
}

}  // namespace
}  // namespace lmf::e2e
