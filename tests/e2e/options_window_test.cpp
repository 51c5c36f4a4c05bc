// The options window of the real host, driven through its real controls the
// way a user or a screen reader reaches them: by class and caption.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/lumifold_messages.h"
#include "tests/e2e/e2e_util.h"

namespace lmf::e2e {
namespace {

// Per-user key whose values Windows runs at log-on. RunValue reads it, and the OK test deletes its
// own value from it at the end.
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The two captions serve both as search keys for FindChild and as the text measured for fit, so a
// change of wording in the host has to be made here to the letter.
constexpr char kHideBox[] = "Hide photos while a full-screen program is in front";
constexpr char kHideLabel[] = "Hide photos while these programs are in front (file names, separated by ;):";

// Gives the caption the system keeps for the window, cut at 511 characters. The zeroed buffer
// makes a failed call come back as an empty string.
std::string Text(HWND wnd) {
  char buf[512] = {};
  GetWindowTextA(wnd, buf, sizeof buf);
  return buf;
}

// What an edit box of the host holds: asked, as GetWindowText does not ask
// another process's controls.
std::string EditText(HWND edit) {
  char buf[512] = {};
  // The system carries WM_GETTEXT's buffer across processes, so a local address works here. The
  // size counts the terminator, which leaves 511 characters for the text.
  SendMessageA(edit, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  return buf;
}

// The control's rectangle relative to its parent's client area.
RECT InParent(HWND wnd) {
  RECT rc{};
  GetWindowRect(wnd, &rc);
  // The rectangle is passed as two points, its top left and bottom right corners, from the screen
  // (nullptr) to the parent. A control at screen 106, 207 in a parent whose client area starts at
  // 100, 200 comes out at 6, 7.
  MapWindowPoints(nullptr, GetParent(wnd), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

std::string RunValue() {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return "<none>";
  char data[2048] = {};
  // One byte less than the buffer, so the last zero stays in place even when the stored string has
  // no terminator of its own.
  DWORD size = sizeof data - 1, type = 0;
  LONG rc = RegQueryValueExA(k, "Lumifold", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? std::string(data) : "<none>";
}

// Writes a 32 x 32 PNG: the left half opaque `left`, the right half fully
// transparent.
void WritePng(const std::string& path, Gdiplus::Color left) {
  // GDI+ must be running by now; SetUpTestSuite starts it before the first test.
  Gdiplus::Bitmap bmp(32, 32, PixelFormat32bppARGB);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) bmp.SetPixel(x, y, x < 16 ? left : Gdiplus::Color(0, 0, 0, 0));
  // Save chooses the encoder by this class id and not by the file's extension.
  const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
  // Each byte becomes one wide character, which keeps ASCII paths as they are.
  std::wstring wide(path.begin(), path.end());
  ASSERT_EQ(bmp.Save(wide.c_str(), &png, nullptr), Gdiplus::Ok);
}

// What the screen shows in the window's rectangle, copied once.
class Screenshot {
 public:
  // Copies from the screen and not from the window's own drawing, so anything lying over the
  // window gets into the picture. That is why the tests put the window topmost before they look at
  // pixels.
  explicit Screenshot(HWND wnd) {
    GetWindowRect(wnd, &rect_);
    HDC screen = GetDC(nullptr);
    mem_ = CreateCompatibleDC(screen);
    // Made to match the screen and not mem_: a new memory context holds a monochrome bitmap, and
    // one made to match it would lose the colours.
    bmp_ = CreateCompatibleBitmap(screen, rect_.right - rect_.left, rect_.bottom - rect_.top);
    old_ = SelectObject(mem_, bmp_);
    BitBlt(mem_, 0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top, screen, rect_.left, rect_.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
  }
  ~Screenshot() {
    // A bitmap can't be deleted while it is selected into a context, so the old one goes back in
    // first.
    SelectObject(mem_, old_);
    DeleteObject(bmp_);
    DeleteDC(mem_);
  }
  // A copy would hold the same handles, and both destructors would free them.
  Screenshot(const Screenshot&) = delete;
  Screenshot& operator=(const Screenshot&) = delete;
  // The pixel at a point given relative to `wnd`'s client area.
  COLORREF At(HWND wnd, int x, int y) const {
    // The point goes from client to screen coordinates and then to the bitmap's, whose origin is
    // the window's corner at the time of the copy. `wnd` may be a child of the window copied, as
    // with the group boxes, but must not have moved since. Outside the bitmap GetPixel gives
    // CLR_INVALID.
    POINT pt{x, y};
    ClientToScreen(wnd, &pt);
    return GetPixel(mem_, pt.x - rect_.left, pt.y - rect_.top);
  }
  void SavePng(const std::string& path) const {
    Gdiplus::Bitmap shot(bmp_, nullptr);
    const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    std::wstring wide(path.begin(), path.end());
    shot.Save(wide.c_str(), &png, nullptr);
  }

 private:
  RECT rect_{};
  HDC mem_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Compares channel by channel, both limits included: with the default tolerance a wanted 220
// accepts 212 to 228. A tolerance of 0 asks for the exact colour.
bool Near(COLORREF c, int r, int g, int b, int tolerance = 8) {
  return std::abs(GetRValue(c) - r) <= tolerance && std::abs(GetGValue(c) - g) <= tolerance &&
         std::abs(GetBValue(c) - b) <= tolerance;
}

std::string Hex(COLORREF c) {
  char buf[16];
  wsprintfA(buf, "RGB(%d,%d,%d)", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

// Each test first calls Prepare, which writes the application folder, then Start, which launches
// the host on it and fills main_ and list_; the other helpers need both handles. Controls are
// reached by window messages, and results are read from the controls, from config.ini and from the
// log the test widget writes.
class OptionsWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Once for the whole suite, as WritePng and SavePng both need it. Their bitmaps are locals, so
    // none is left when the shutdown comes.
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr);
  }
  static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(gdiplus_); }

  // An application folder with the test widget installed as "Clock" and a
  // theme of `photos` photos of it.
  void Prepare(const std::string& name, int photos, const std::string& config = "") {
    app_ = std::make_unique<AppFolder>(name);
    app_->CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\clock.dll");
    app_->Write("plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\nAuthor=Tester\r\ndllName=clock.dll\r\n");
    // The count has to agree with the number of sections written below. For 2 photos these are
    // frimlet-0 and frimlet-1; for 0 the theme is the [Info] part alone.
    std::string theme = "[Info]\r\nAuthor=Bob\r\nGlimraVersion=120\r\nNumberOfFrimlet=" + std::to_string(photos) +
                        "\r\n\r\n";
    for (int i = 0; i < photos; ++i)
      theme += "[frimlet-" + std::to_string(i) +
               "]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET.ini\r\nName=Clock\r\ndllName=clock.dll\r\n\r\n";
    app_->Write("Themes\\Default.lmfTheme", theme);
    // Without a text no config.ini is written, so the host starts on its defaults. The Enter test
    // also counts on this: there the file's appearance is the sign that OK saved.
    if (!config.empty()) app_->Write("config.ini", config);
  }
  // Starts the host and waits until its photos run and its list is filled.
  void Start(int photos) {
    host_ = app_->Start();
    main_ = host_.WaitForMainWindow();
    ASSERT_NE(main_, nullptr);
    // The widget logs an InitPlugin call for each photo, so the log tells when they run. With 0
    // photos this passes at once, and the waits below do the work.
    ASSERT_TRUE(WaitFor([&] { return Inits().size() >= static_cast<size_t>(photos); }));
    // The window is found while its controls are still being made.
    ASSERT_TRUE(WaitFor([&] { return (list_ = FindChild(main_, "ListBox")) != nullptr; }));
    // The window answers messages while start-up may still wait on the shell
    // (the tray icon); start-up is over once the settings are in the controls.
    ASSERT_TRUE(WaitFor([&] { return SettingsShown(); }));
    Settle();
    ASSERT_TRUE(WaitFor([&] { return Lines() == photos; }));
  }
  // The opacity label shows the slider's position: before start-up it reads
  // "[255]" over a slider at 0.
  bool SettingsShown() const {
    // Looked up anew on each try, as the control may not exist yet. A message to a null handle
    // gives 0, so the label can be built before the null check in the return. With the slider at
    // 150 the label sought is "[150]".
    HWND slider = FindChild(main_, "msctls_trackbar32");
    const std::string label = "[" + std::to_string(SendMessageA(slider, TBM_GETPOS, 0, 0)) + "]";
    return slider && FindChild(main_, "Static", label.c_str()) != nullptr;
  }
  // Reads the log again on each call, so a WaitFor condition built on it sees the calls added
  // meanwhile.
  std::vector<WidgetCall> Log() const { return ReadWidgetLog(*app_, "Res\\Dll\\clock.log"); }
  std::vector<WidgetCall> Inits() const { return CallsNamed(Log(), "InitPlugin"); }
  int Lines() const { return static_cast<int>(SendMessageA(list_, LB_GETCOUNT, 0, 0)); }

  // The tray menu and the hot keys show the window; here we show it
  // ourselves, on the page that holds `control`.
  void ShowOn(HWND control) {
    // Each page is the direct parent of its controls, so `control` must be a direct child of one.
    // The general page is known by its start-up box and the photo list page by list_; whichever
    // does not hold `control` is hidden.
    HWND page = GetParent(control);
    HWND other = GetParent(FindChild(main_, "Button", "Run this program when Windows starts")) == page
                     ? GetParent(list_)
                     : GetParent(FindChild(main_, "Button", "Run this program when Windows starts"));
    ShowWindow(other, SW_HIDE);
    ShowWindow(page, SW_SHOW);
    ShowWindow(main_, SW_SHOW);
    // Topmost, so that no other window covers the pixels Screenshot copies.
    SetWindowPos(main_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main_) != FALSE; }));
  }
  void Click(const char* caption) {
    HWND button = FindChild(main_, "Button", caption);
    ASSERT_NE(button, nullptr) << caption;
    // Posted, not sent: some of these buttons open a modal dialog, and a sent click would not
    // return until that dialog closed, leaving the test unable to answer it.
    PostMessageA(button, BM_CLICK, 0, 0);
  }
  // Everything posted so far has been handled.
  void Settle() {
    DWORD_PTR answer = 0;
    // WM_NULL changes nothing in the host; an answer shows that the window's thread is handling
    // messages. The wait is limited to 5000 ms, so a host that hangs can't hang the test with it.
    SendMessageTimeoutA(main_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
  }
  std::string SavedConfig() {
    // Sent and not posted, so the file is read after the host has handled the message or the 5000
    // ms have run out. Tests use it after Cancel to see the settings the host holds, where no OK
    // has written them.
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(main_, WM_HOST_SAVEANDHIDE, 0, 0, SMTO_NORMAL, 5000, &answer);
    return app_->Read("config.ini");
  }

  static ULONG_PTR gdiplus_;
  // Members go in reverse order, so the host's object is destroyed before the folder it was
  // started from.
  std::unique_ptr<AppFolder> app_;
  HostProcess host_;
  HWND main_ = nullptr;
  HWND list_ = nullptr;
};

ULONG_PTR OptionsWindow::gdiplus_ = 0;

// Checks the window as start-up leaves it. It is never shown here: places, styles and control
// messages work on hidden windows too.
TEST_F(OptionsWindow, IsTheHiddenMainFormWithItsControlsInPlace) {
  Prepare("options-controls", 0);
  Start(0);
  EXPECT_FALSE(IsWindowVisible(main_));
  EXPECT_EQ(Text(main_), "Options");
  const LONG style = GetWindowLongA(main_, GWL_STYLE);
  for (LONG bit : {WS_THICKFRAME, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_CAPTION}) EXPECT_TRUE(style & bit);
  RECT outer{};
  GetWindowRect(main_, &outer);
  EXPECT_EQ(outer.right - outer.left, 319);
  EXPECT_EQ(outer.bottom - outer.top, 393);
  // One pixel of play for the integer halves. A width of 319 centred on a 1024 wide screen runs
  // from 352 to 671, whose middle comes out as 511 against 512.
  EXPECT_NEAR((outer.left + outer.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((outer.top + outer.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

  struct Place {
    const char* cls;
    const char* caption;
    int x, y, w, h;  // w 0: a label sized to its text
  };
  // Places are relative to each control's own parent, so rows from different parents can't be
  // compared with each other. The blank at the end of "Show Case " belongs to the caption.
  const Place places[] = {
      {"Button", "Run this program when Windows starts", 6, 7, 251, 17},
      {"Static", "Show Options HotKey", 4, 37, 0, 0},
      {"Button", "Show Case ", 2, 62, 297, 103},
      {"Static", "Transparence", 11, 90, 0, 0},
      {"Static", "[150]", 258, 90, 0, 0},
      {"Static", "HotKey", 13, 126, 0, 0},
      {"Button", "TrayIcon", 0, 178, 297, 93},
      {"Button", "Enabled TrayIcon", 8, 203, 161, 17},
      {"Button", "Custom trayicon", 33, 230, 107, 17},
      {"Button", kHideBox, 6, 276, 291, 34},
      {"Button", "Add", 6, 3, 70, 23},
      {"Button", "Delete", 85, 3, 70, 23},
      {"Button", "Config", 165, 3, 70, 23},
      {"Button", "OK", 150, 9, 75, 25},
      {"Button", "Cancel", 226, 9, 75, 25},
      {"Button", "Get widgets...", 6, 9, 100, 25},
      {"msctls_trackbar32", nullptr, 90, 90, 161, 24},
      {"Edit", nullptr, 144, 230, 145, 22},
  };
  for (const Place& p : places) {
    // Rows without a caption are named by their class in a failure message.
    SCOPED_TRACE(p.caption ? p.caption : p.cls);
    HWND ctl = FindChild(main_, p.cls, p.caption);
    ASSERT_NE(ctl, nullptr);
    RECT rc = InParent(ctl);
    EXPECT_EQ(rc.left, p.x);
    EXPECT_EQ(rc.top, p.y);
    if (p.w) {
      EXPECT_EQ(rc.right - rc.left, p.w);
      EXPECT_EQ(rc.bottom - rc.top, p.h);
    }
  }
  // Hot-key boxes have no caption to tell them apart, so they are known by their order: first the
  // options key, then the show case key. The tests below index them the same way.
  const std::vector<HWND> hotKeys = FindChildren(main_, "msctls_hotkey32");
  ASSERT_EQ(hotKeys.size(), 2u);
  const RECT options = InParent(hotKeys[0]), showCase = InParent(hotKeys[1]);
  EXPECT_EQ((std::vector<LONG>{options.left, options.top, options.right - options.left, options.bottom - options.top}),
            (std::vector<LONG>{136, 36, 159, 19}));
  EXPECT_EQ(
      (std::vector<LONG>{showCase.left, showCase.top, showCase.right - showCase.left, showCase.bottom - showCase.top}),
      (std::vector<LONG>{95, 125, 196, 19}));
  const std::vector<HWND> edits = FindChildren(main_, "Edit");
  ASSERT_EQ(edits.size(), 2u);
  // The program list and its label lie at the photo list page's foot, below
  // the list; the hiding box lies whole on the general page.
  const RECT programs = InParent(edits[1]);
  RECT page{};
  GetClientRect(GetParent(edits[1]), &page);
  // Measured from the page's bottom edge. The field starts 26 above it and is 22 high, which
  // leaves 4 below; the label starts 64 above and is 34 high, so it ends 4 above the field.
  EXPECT_EQ((std::vector<LONG>{programs.left, programs.top, programs.right - programs.left, programs.bottom - programs.top}),
            (std::vector<LONG>{6, page.bottom - 26, 291, 22}));
  EXPECT_EQ(GetParent(edits[1]), GetParent(list_));
  const RECT label = InParent(FindChild(main_, "Static", kHideLabel));
  EXPECT_EQ((std::vector<LONG>{label.left, label.top, label.right - label.left, label.bottom - label.top}),
            (std::vector<LONG>{6, page.bottom - 64, 291, 34}));
  // Above them the selected photo's "Position", greyed while no line is selected.
  HWND position = FindChild(main_, "ComboBox");
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(GetParent(position), GetParent(list_));
  const RECT positionRect = InParent(position);
  EXPECT_EQ((std::vector<LONG>{positionRect.left, positionRect.top}), (std::vector<LONG>{80, page.bottom - 94}));
  EXPECT_EQ(InParent(FindChild(main_, "Static", "Position")).left, 6);
  // Together with the next check this shows that list, position box and label are stacked without
  // overlap.
  EXPECT_LE(InParent(list_).bottom, positionRect.top);
  EXPECT_LE(positionRect.bottom, label.top);
  EXPECT_FALSE(IsWindowEnabled(position));
  std::vector<std::string> modes;
  for (LRESULT i = 0; i < SendMessageA(position, CB_GETCOUNT, 0, 0); ++i) {
    wchar_t text[64] = {};  // the item's text is not converted between processes
    SendMessageW(position, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    // Each wide character is cut to one byte, which is enough for these ASCII captions.
    modes.push_back(std::string(text, text + wcslen(text)));
  }
  EXPECT_EQ(modes, (std::vector<std::string>{"As the widget sets it", "On the desktop", "Always on top"}));
  HWND hideBox = FindChild(main_, "Button", kHideBox);
  RECT general{};
  GetClientRect(GetParent(hideBox), &general);
  EXPECT_LE(InParent(hideBox).bottom, general.bottom);
  // Neither bit may be set: the program list is typed into and has one line, while the edit box
  // checked further down is read-only.
  EXPECT_FALSE(GetWindowLongA(edits[1], GWL_STYLE) & (ES_READONLY | ES_MULTILINE));
  // Each new caption, wrapped, fits its control.
  for (const char* caption : {kHideBox, kHideLabel}) {
    SCOPED_TRACE(caption);
    // Compares addresses, not text. This works because the loop takes its pointers from these same
    // two arrays.
    HWND ctl = FindChild(main_, caption == kHideBox ? "Button" : "Static", caption);
    RECT text = InParent(ctl);
    // With the corner at 0, 0 the right side is the width to wrap at and the bottom is the height
    // available.
    OffsetRect(&text, -text.left, -text.top);
    // Kept now, because DT_CALCRECT overwrites the bottom with the height the text needs.
    const LONG height = text.bottom;
    if (caption == kHideBox) text.right -= GetSystemMetrics(SM_CXMENUCHECK) + 4;  // the box and its gap
    HDC dc = GetDC(ctl);
    // A fresh context has the system font, so the control's own font must be selected or the text
    // would be measured at the wrong size.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(ctl, WM_GETFONT, 0, 0)));
    DrawTextA(dc, caption, -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(ctl, dc);
    EXPECT_LE(text.bottom, height);
  }
  EXPECT_EQ(SendMessageA(FindChild(main_, "Button", kHideBox), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(EditText(edits[1]), "");

  // The low byte is the key and the high byte the modifiers, so Ctrl+F12 reads 0x027B and Alt+F12
  // 0x047B.
  EXPECT_EQ(SendMessageA(hotKeys[0], HKM_GETHOTKEY, 0, 0), MAKEWORD(VK_F12, HOTKEYF_CONTROL));
  EXPECT_EQ(SendMessageA(hotKeys[1], HKM_GETHOTKEY, 0, 0), MAKEWORD(VK_F12, HOTKEYF_ALT));

  // The button's type sits in the low four bits of the style; the rest is masked off before
  // comparing.
  EXPECT_EQ(GetWindowLongA(FindChild(main_, "Button", "OK"), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
  // Dialog keyboard handling presses the control with id IDCANCEL on Esc, and here Esc must leave
  // the window open.
  EXPECT_NE(GetDlgCtrlID(FindChild(main_, "Button", "Cancel")), IDCANCEL);
  EXPECT_TRUE(GetWindowLongA(FindChild(main_, "Edit"), GWL_STYLE) & ES_READONLY);
  const LONG listStyle = GetWindowLongA(list_, GWL_STYLE);
  EXPECT_TRUE(listStyle & LBS_OWNERDRAWFIXED);
  // An owner-drawn list gives out its text through LB_GETTEXT only if it keeps strings; without
  // this style it would hand back item data, and a screen reader would have nothing to read.
  EXPECT_TRUE(listStyle & LBS_HASSTRINGS);
  EXPECT_EQ(SendMessageA(list_, LB_GETITEMHEIGHT, 0, 0), 36);

  HWND slider = FindChild(main_, "msctls_trackbar32");
  EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMIN, 0, 0), 0);
  EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMAX, 0, 0), 255);
  EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 150);
  EXPECT_EQ(SendMessageA(FindChild(main_, "Button", "Enabled TrayIcon"), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(FindChild(main_, "Button", "Custom trayicon"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(OptionsWindow, SliderActsAtOnceAndStaysAfterCancel) {
  Prepare("options-slider", 0, "[CONFIG]\r\nmaskAlphaValue=300\r\n");
  Start(0);
  HWND slider = FindChild(main_, "msctls_trackbar32");
  // An opacity out of range is clamped by the slider at start-up.
  EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 255);
  EXPECT_NE(FindChild(main_, "Static", "[255]"), nullptr);
  ShowOn(slider);
  // TBM_SETPOS moves the thumb without telling the parent, so the WM_HSCROLL a real drag would
  // cause is sent next. Both are sent, so the label can be checked without waiting.
  SendMessageA(slider, TBM_SETPOS, TRUE, 37);
  SendMessageA(GetParent(slider), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 37), reinterpret_cast<LPARAM>(slider));
  EXPECT_NE(FindChild(main_, "Static", "[37]"), nullptr);
  Click("Cancel");
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(main_); }));
  // The value is 37 although the window was cancelled: the slider's change was taken over when it
  // moved, not on OK.
  EXPECT_NE(SavedConfig().find("maskAlphaValue=37\r\n"), std::string::npos);
  EXPECT_TRUE(host_.Running());
}

TEST_F(OptionsWindow, TrayBoxActsAtOnce) {
  Prepare("options-tray", 0);
  Start(0);
  HWND box = FindChild(main_, "Button", "Enabled TrayIcon");
  ShowOn(box);
  Click("Enabled TrayIcon");
  // The click is only posted, so the box has to be watched until it changes.
  ASSERT_TRUE(WaitFor([&] { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
  Click("Cancel");
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(main_); }));
  EXPECT_NE(SavedConfig().find("EnabledTrayICO=0\r\n"), std::string::npos);
}

TEST_F(OptionsWindow, OkAppliesLogOnStartAndHotKeysWhileCancelKeepsThemInTheControls) {
  // Starts with log-on start turned off, so a Run value found later can only come from OK.
  Prepare("options-ok", 0, "[CONFIG]\r\nautostart=0\r\n");
  Start(0);
  ASSERT_EQ(RunValue(), "<none>");
  HWND box = FindChild(main_, "Button", "Run this program when Windows starts");
  ShowOn(box);
  Click("Run this program when Windows starts");
  const std::vector<HWND> hotKeys = FindChildren(main_, "msctls_hotkey32");
  ASSERT_EQ(hotKeys.size(), 2u);
  SendMessageA(hotKeys[1], HKM_SETHOTKEY, MAKEWORD('A', HOTKEYF_ALT), 0);
  Click("Cancel");
  // Posted messages are handled in order, so once Cancel has hidden the window the earlier click
  // on the box has been handled too.
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(main_); }));
  EXPECT_EQ(RunValue(), "<none>");

  // Nothing is set again here: the box and the new key are still in the controls, and OK has to
  // apply what Cancel left there.
  ShowOn(box);
  Click("OK");
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(main_); }));
  Settle();
  EXPECT_EQ(RunValue(), Upper(app_->Dir()) + "Lumifold.exe");
  const std::string config = app_->Read("config.ini");
  EXPECT_NE(config.find("autostart=1\r\n"), std::string::npos) << config;
  // The saved code is the key plus a modifier bit. Alt+A is 0x8000 + 65 = 32833; the untouched
  // Ctrl+F12 below is 0x4000 + 123 = 16507.
  EXPECT_NE(config.find("HotKeyMain=32833\r\n"), std::string::npos) << config;
  EXPECT_NE(config.find("HotKeyAddPlugin=16507\r\n"), std::string::npos) << config;
  EXPECT_TRUE(host_.Running());
  // Leave no log-on start behind for other tests.
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
    RegDeleteValueA(k, "Lumifold");
    RegCloseKey(k);
  }
}

TEST_F(OptionsWindow, OkAppliesAndSavesTheHidingBoxAndTheProgramList) {
  Prepare("options-hiding", 0, "[CONFIG]\r\nHideForPrograms=old.exe\r\n");
  Start(0);
  HWND box = FindChild(main_, "Button", kHideBox);
  ASSERT_NE(box, nullptr);
  // The program list is the edit box right after its label.
  HWND programs = GetWindow(FindChild(main_, "Static", kHideLabel), GW_HWNDNEXT);
  // The field is found by its position after the label, so its class is checked before anything is
  // typed into it.
  char cls[32] = {};
  GetClassNameA(programs, cls, sizeof cls);
  ASSERT_STREQ(cls, "Edit");
  EXPECT_EQ(EditText(programs), "old.exe");
  ShowOn(box);
  Click(kHideBox);
  // The program list lies on the photo list page, which ShowOn has just hidden; the text must
  // reach it all the same.
  TypeInto(programs, "game.exe; film.exe");
  ASSERT_TRUE(WaitFor([&] { return EditText(programs) == "game.exe; film.exe"; }));
  EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(EditText(programs), "game.exe; film.exe");
  // Cancel leaves them in the controls and out of the settings.
  Click("Cancel");
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(main_); }));
  // Makes the host write its settings now, so the checks see what it holds and not just the file
  // Prepare wrote.
  std::string config = SavedConfig();
  EXPECT_NE(config.find("HideForPrograms=old.exe\r\n"), std::string::npos) << config;
  // The starting config has no such line and Cancel must not add one, so its absence is expected
  // rather than a value of 1.
  EXPECT_EQ(config.find("HideForFullScreen="), std::string::npos) << config;

  ShowOn(box);
  Click("OK");
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(main_); }));
  Settle();
  config = app_->Read("config.ini");
  EXPECT_NE(config.find("HideForFullScreen=0\r\n"), std::string::npos) << config;
  // The list is stored as typed, with the blank after the semicolon.
  EXPECT_NE(config.find("HideForPrograms=game.exe; film.exe\r\n"), std::string::npos) << config;
  EXPECT_TRUE(host_.Running());
}

TEST_F(OptionsWindow, EnterPressesOkAndEscIsNoCancel) {
  Prepare("options-keys", 0);
  Start(0);
  HWND box = FindChild(main_, "Button", "Enabled TrayIcon");
  ShowOn(box);
  // Sent to a control and not to the form, as real keys go to the control with the focus. Return
  // below takes the same way.
  PostMessageA(box, WM_KEYDOWN, VK_ESCAPE, 0);
  Settle();
  EXPECT_TRUE(IsWindowVisible(main_));
  PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(main_); }));
  EXPECT_TRUE(WaitFor([&] { return app_->Exists("config.ini"); }));  // OK saves
}

TEST_F(OptionsWindow, CancellingTheIconDialogTurnsTheCustomIconOff) {
  Prepare("options-icon", 0);
  Start(0);
  HWND box = FindChild(main_, "Button", "Custom trayicon");
  ShowOn(box);
  Click("Custom trayicon");
  MessageBoxInfo dialog;
  // The file dialog is caught by the helper used for message boxes, and its title shows that it is
  // the right one.
  ASSERT_TRUE(host_.WaitForMessageBox(dialog));
  EXPECT_EQ(dialog.caption, "Please select icon file:");
  DismissMessageBox(dialog, IDCANCEL);
  ASSERT_TRUE(WaitFor([&] { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
  EXPECT_EQ(Text(FindChild(main_, "Edit")), "");
  EXPECT_TRUE(IsWindowVisible(main_));
}

TEST_F(OptionsWindow, DeleteWithoutSelectionAsksAboutTheFirstPhoto) {
  Prepare("options-delete", 2);
  Start(2);
  ShowOn(list_);
  Click("Delete");
  MessageBoxInfo box;
  ASSERT_TRUE(host_.WaitForMessageBox(box));
  EXPECT_EQ(box.caption, "Confirm");
  EXPECT_EQ(box.text, "Delete the photo?");
  DismissMessageBox(box, IDCANCEL);
  Settle();
  EXPECT_EQ(Lines(), 2);
  // A cancelled question must not reach the photo, so the widget has logged no exit.
  EXPECT_TRUE(CallsNamed(Log(), "ExitPlugin").empty());

  // The Delete key in the list asks the same.
  PostMessageA(list_, WM_KEYDOWN, VK_DELETE, 0);
  ASSERT_TRUE(host_.WaitForMessageBox(box));
  EXPECT_EQ(box.text, "Delete the photo?");
  DismissMessageBox(box, IDCANCEL);
  Settle();
  EXPECT_EQ(Lines(), 2);

  // The Instance logged at start is what later calls carry as PluginID. Comparing the two proves
  // that the first photo went, which the line count alone can't show.
  const std::string first = Inits()[0].args["Instance"];
  Click("Delete");
  ASSERT_TRUE(host_.WaitForMessageBox(box));
  DismissMessageBox(box, IDOK);
  ASSERT_TRUE(WaitFor([&] { return Lines() == 1; }));
  auto exits = CallsNamed(Log(), "ExitPlugin");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].args["PluginID"], first);
  EXPECT_EQ(exits[0].args["Removing"], "1");
  // The theme file must already hold the new count, without an OK in the options window.
  EXPECT_NE(app_->Read("Themes\\Default.lmfTheme").find("NumberOfFrimlet=1\r\n"), std::string::npos);
}

TEST_F(OptionsWindow, ConfigWithoutSelectionOpensTheFirstPhoto) {
  Prepare("options-config", 2);
  Start(2);
  ShowOn(list_);
  Click("Config");
  ASSERT_TRUE(WaitFor([&] { return !CallsNamed(Log(), "ConfigPlugin").empty(); }));
  EXPECT_EQ(CallsNamed(Log(), "ConfigPlugin")[0].args["PluginID"], Inits()[0].args["Instance"]);
  // The button also selects the line it fell back to.
  EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 0);
}

TEST_F(OptionsWindow, DoubleClickingALineConfiguresThatPhoto) {
  Prepare("options-dblclick", 2);
  Start(2);
  ShowOn(list_);
  RECT line{};
  ASSERT_NE(SendMessageA(list_, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&line)), LB_ERR);
  const LPARAM at = MAKELPARAM(line.left + 60, (line.top + line.bottom) / 2);
  // The order in which Windows reports a double click. The button flag is set while the button is
  // down and clear on release.
  for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
    PostMessageA(list_, m, m == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
  ASSERT_TRUE(WaitFor([&] { return !CallsNamed(Log(), "ConfigPlugin").empty(); }));
  Settle();
  auto configured = CallsNamed(Log(), "ConfigPlugin");
  // Exactly one call: the first click of the pair must not open the settings as well.
  ASSERT_EQ(configured.size(), 1u);
  EXPECT_EQ(configured[0].args["PluginID"], Inits()[1].args["Instance"]);
  EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(OptionsWindow, ClosingOnlyHides) {
  Prepare("options-close", 0);
  Start(0);
  ShowOn(list_);
  PostMessageA(main_, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4 and the title bar's button
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(main_); }));
  Settle();
  EXPECT_TRUE(host_.Running());
  // The handle must still be valid, which tells hiding from destroying.
  EXPECT_TRUE(IsWindow(main_));
}

TEST_F(OptionsWindow, TheListFollowsClonesAndCloses) {
  Prepare("options-follow", 1);
  Start(1);
  PostMessageA(main_, WM_HOST_CLONEPHOTO, 100, 0);
  ASSERT_TRUE(WaitFor([&] { return Lines() == 2; }));
  PostMessageA(main_, WM_HOST_CLOSEPHOTO, 100, 0);
  ASSERT_TRUE(WaitFor([&] { return Lines() == 1; }));
  wchar_t text[64] = {};
  // Both photos come from the same widget, so this proves that a proper line is left, not which
  // photo it belongs to.
  SendMessageW(list_, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"Clock");
}

// Shown by its hot key, as a user opens it, the general page is painted
// whole: inside the frames of its groups too, with no forced redraw.
TEST_F(OptionsWindow, TheGroupsArePaintedInside) {
  Prepare("options-groups", 0);
  Start(0);
  HostAnswers(main_);
  // ShowOn is avoided here because it shows the pages itself; the painting under test is what the
  // host does on its own.
  Chord(VK_CONTROL, VK_F12);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main_) != FALSE; }));
  // Raised for the screenshot without activating it or changing its place.
  SetWindowPos(main_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Settle();
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (const char* caption : {"Show Case ", "TrayIcon"}) {
    SCOPED_TRACE(caption);
    HWND group = FindChild(main_, "Button", caption);
    ASSERT_NE(group, nullptr);
    RECT r;
    GetClientRect(group, &r);
    // An empty spot low in the group, left of its controls.
    const int x = 20, y = r.bottom - 6;
    // A new screenshot on each try, for up to 3000 ms, as painting may lag behind the window
    // becoming visible.
    EXPECT_TRUE(WaitFor([&] {
      Screenshot shot(main_);
      return Near(shot.At(group, x, y), GetRValue(face), GetGValue(face), GetBValue(face), 2);
    }, 3000)) << Hex(Screenshot(main_).At(group, x, y));
  }
}

TEST_F(OptionsWindow, LinesAreDrawnWithTheirPicturesAndTheSelection) {
  // Prepare's empty theme is replaced below by one with two different widgets. Theme and pictures
  // are all written before the host starts.
  Prepare("options-draw", 0);
  // Clock has its own picture (red); Plain has none and shows Res\Icon_32.png (green).
  WritePng(app_->Path("plugins\\Clock\\Icon_32.png"), Gdiplus::Color(255, 220, 0, 0));
  WritePng(app_->Path("Res\\Icon_32.png"), Gdiplus::Color(255, 0, 160, 0));
  app_->CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\plain.dll");
  app_->Write("plugins\\Plain\\FRIMLET.ini", "[Info]\r\nName=Plain\r\nAuthor=Tester\r\ndllName=plain.dll\r\n");
  app_->Write("Themes\\Default.lmfTheme",
              "[Info]\r\nAuthor=Bob\r\nGlimraVersion=120\r\nNumberOfFrimlet=2\r\n\r\n"
              "[frimlet-0]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET.ini\r\nName=Clock\r\ndllName=clock.dll\r\n\r\n"
              "[frimlet-1]\r\nWidgetIniPath=plugins\\Plain\\FRIMLET.ini\r\nName=Plain\r\ndllName=plain.dll\r\n\r\n");
  // Start is not used: it counts InitPlugin calls in clock.log, and only one of these two photos
  // is a Clock, so a wait for 2 would never end well.
  host_ = app_->Start();
  main_ = host_.WaitForMainWindow();
  ASSERT_NE(main_, nullptr);
  ASSERT_TRUE(WaitFor([&] { return (list_ = FindChild(main_, "ListBox")) != nullptr; }));
  ASSERT_TRUE(WaitFor([&] { return Lines() == 2; }));
  ShowOn(list_);
  SendMessageA(list_, LB_SETCURSEL, 1, 0);
  UpdateWindow(list_);
  Settle();

  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // Read until the window has been painted on the screen.
  bool painted = WaitFor([&] {
    Screenshot shot(list_);
    return Near(shot.At(list_, 10, 10), 220, 0, 0) && Near(shot.At(list_, 11, 46), 0, 160, 0);
  });
  Screenshot shot(list_);
  // EXPECT rather than ASSERT, so that after a timeout the points below still report the colours
  // found.
  EXPECT_TRUE(painted);
  // Line 0, not selected: the own picture's opaque half at +2, its transparent half shows the window colour.
  EXPECT_TRUE(Near(shot.At(list_, 10, 10), 220, 0, 0)) << Hex(shot.At(list_, 10, 10));
  // The picture starts at x 2 and its opaque half is 16 wide, so it ends at 17; x 28 lies in the
  // transparent half.
  EXPECT_TRUE(Near(shot.At(list_, 28, 10), GetRValue(window), GetGValue(window), GetBValue(window)))
      << Hex(shot.At(list_, 28, 10));
  EXPECT_TRUE(Near(shot.At(list_, 1, 1), GetRValue(window), GetGValue(window), GetBValue(window)));
  // Line 1, selected: the fallback picture one pixel right, the fill and the frame.
  EXPECT_TRUE(Near(shot.At(list_, 11, 46), 0, 160, 0)) << Hex(shot.At(list_, 11, 46));
  // One pixel further right the opaque half covers x 3 to 18, so at 30 the selection's fill must
  // show through.
  EXPECT_TRUE(Near(shot.At(list_, 30, 46), 177, 185, 207, 2)) << Hex(shot.At(list_, 30, 46));
  EXPECT_TRUE(Near(shot.At(list_, 200, 60), 177, 185, 207, 0)) << Hex(shot.At(list_, 200, 60));
  // The frame is one row or column at the line's edge: y 36 is its top row, x 0 its left column
  // and y 71, which is 36 + 36 - 1, its bottom row.
  EXPECT_TRUE(Near(shot.At(list_, 200, 36), 10, 36, 106, 0)) << Hex(shot.At(list_, 200, 36));
  EXPECT_TRUE(Near(shot.At(list_, 0, 50), 10, 36, 106, 0)) << Hex(shot.At(list_, 0, 50));
  EXPECT_TRUE(Near(shot.At(list_, 200, 71), 10, 36, 106, 0)) << Hex(shot.At(list_, 200, 71));

  // LMF_DOCS_DIR asks for the pictures of both pages that the README shows.
  if (const char* docs = std::getenv("LMF_DOCS_DIR")) {
    // Repaints the window and its children before the copy, so that no leftover of an earlier
    // state gets into the picture. The same is done after changing the page.
    RedrawWindow(main_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle();
    Screenshot(main_).SavePng(WinPath(docs) + "\\options-photo-list.png");
    ShowOn(FindChild(main_, "Button", "Run this program when Windows starts"));
    RedrawWindow(main_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle();
    Screenshot(main_).SavePng(WinPath(docs) + "\\options-general.png");
  }
}

}  // namespace
}  // namespace lmf::e2e
