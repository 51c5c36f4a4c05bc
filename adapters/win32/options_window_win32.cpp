// The options window's controls on the main window: real child windows of
// the system's classes, so screen readers and tests find them by class and
// caption.
#include "adapters/win32/options_window_win32.h"
#include "adapters/win32/windows_win32.h"

#include "adapters/win32/accessible_objects.h"
#include "adapters/win32/dpi.h"
#include "adapters/win32/gdi.h"
#include "adapters/win32/system_function.h"
#include "adapters/win32/system_text.h"
#include "adapters/win32/window_procs.h"
#include "desktop/layouts_file.h"
#include "settings/UntPub.h"
#include "ui/options_window.h"
#include "ui/photo_list.h"

#include <commctrl.h>
#include <commdlg.h>
#include <objidl.h>
#include <gdiplus.h>
#include <windowsx.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace lmf::win32 {

namespace {

// One window class serves all the panes; the first OptionsPage::Create registers it and the later
// ones find it there.
constexpr char kPaneClass[] = "TLumifoldPane";

// The ids must be unique across all the pages, not just within one: DialogCommand and
// MakeButtonPictures find a control's page by asking which pane has the id.
enum ControlId : int {
  kIdOk = IDOK,  // the default button: Enter presses it
  kIdCancelButton = 1001,  // not IDCANCEL: Esc must not press it
  kIdAutostart = 1010,
  kIdShowconfigLabel,
  kIdHkShowconfig,
  kIdShowCaseGroup,
  kIdTransparenceLabel,
  kIdMaskAlpha,
  kIdMaskLabel,
  kIdHotKeyLabel,
  kIdHkMain,
  kIdTrayGroup,
  kIdShowTray,
  kIdCustomTray,
  kIdTrayPath,
  kIdHideFullScreen,
  kIdHideProgramsLabel,
  kIdHidePrograms,
  kIdPositionLabel,
  kIdPosition,
  kIdGetWidgets,
  kIdAdd,
  kIdDelete,
  kIdConfig,
  kIdPhotoList,
  kIdLast,
};

// Controls of a group box lie at the group's origin plus their own place.
constexpr int kShowCaseX = 2, kShowCaseY = 62, kTrayX = 0, kTrayY = 178;
// Hiding for full-screen programs, below the tray icon's group (its caption
// may wrap to a second line where the font is wider than Tahoma); the list of
// programs that hide the photos, below the photo list, its label wrapping to
// two lines, and above it the selected photo's position.
constexpr int kHideY = 276, kHideWidth = 291, kProgramsHeight = 68, kPositionHeight = 30;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Given at 96 dpi and passed through Scale wherever they are used; a line of 36 becomes 54 at 144
// dpi.
constexpr int kPanelHeight = 41, kToolHeight = 30, kLineHeight = 36;

// A screen reader names a control by its own window text (Wine only so;
// Windows also by the label before it): the slider, the hot-key boxes and
// the list carry their label's text, which none of them shows. The list has
// no label: it carries what the tray menu calls its page.
constexpr char kPhotoListName[] = "Photos";
constexpr char kHideProgramsCaption[] = "Hide photos while these programs are in front (file names, separated by ;):";

// The pages' controls in tab order. Group boxes come last so they lie below
// the controls they frame.
const ControlLayout kGeneralControls[] = {
    {"Button", "Run this program when Windows starts", kIdAutostart, 6, 7, 251, 17, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {"Static", "Show Options HotKey", kIdShowconfigLabel, 4, 37, 0, 0, SS_LEFT | SS_NOPREFIX, 0},
    {HOTKEY_CLASSA, "Show Options HotKey", kIdHkShowconfig, 136, 36, 159, 19, WS_TABSTOP, WS_EX_CLIENTEDGE},
    {"Static", "Transparence", kIdTransparenceLabel, kShowCaseX + 9, kShowCaseY + 28, 0, 0, SS_LEFT | SS_NOPREFIX, 0},
    {TRACKBAR_CLASSA, "Transparence", kIdMaskAlpha, kShowCaseX + 88, kShowCaseY + 28, 161, 24,
     TBS_HORZ | TBS_AUTOTICKS | TBS_FIXEDLENGTH | WS_TABSTOP, 0},
    {"Static", "[255]", kIdMaskLabel, kShowCaseX + 256, kShowCaseY + 28, 0, 0, SS_LEFT | SS_NOPREFIX, 0},
    {"Static", "HotKey", kIdHotKeyLabel, kShowCaseX + 11, kShowCaseY + 64, 0, 0, SS_LEFT | SS_NOPREFIX, 0},
    {HOTKEY_CLASSA, "HotKey", kIdHkMain, kShowCaseX + 93, kShowCaseY + 63, 196, 19, WS_TABSTOP, WS_EX_CLIENTEDGE},
    {"Button", "Enabled TrayIcon", kIdShowTray, kTrayX + 8, kTrayY + 25, 161, 17, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {"Button", "Custom trayicon", kIdCustomTray, kTrayX + 33, kTrayY + 52, 107, 17, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {"Edit", "", kIdTrayPath, kTrayX + 144, kTrayY + 52, 145, 22, ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP,
     WS_EX_CLIENTEDGE},
    {"Button", "Hide photos while a full-screen program is in front", kIdHideFullScreen, 6, kHideY, kHideWidth, 34,
     BS_AUTOCHECKBOX | BS_MULTILINE | WS_TABSTOP, 0},
    // The frames are transparent: the page, which clips its children, then
    // paints inside them too (a frame itself paints nothing there).
    {"Button", "Show Case ", kIdShowCaseGroup, kShowCaseX, kShowCaseY, 297, 103, BS_GROUPBOX, WS_EX_TRANSPARENT},
    {"Button", "TrayIcon", kIdTrayGroup, kTrayX, kTrayY, 297, 93, BS_GROUPBOX, WS_EX_TRANSPARENT},
};
// The log-on start box and the photos' hiding are read on "OK" only.
const ControlRoute kGeneralRoutes[] = {
    {kIdShowTray, BN_CLICKED, chb_showtrayIconClick},
    {kIdCustomTray, BN_CLICKED, chb_customTrayClick},
};

// The table's order is the Tab order. The lower controls are placed from the page's bottom edge
// and the list takes what is left: on a page 400 high at 96 dpi it starts at 30 and is 400 - 30 -
// (68 + 30) = 272 high. The combo box's height of 120 includes its drop-down list.
const ControlLayout kPhotoListControls[] = {
    {"Button", "Add", kIdAdd, 6, 3, 70, 23, BS_PUSHBUTTON | WS_TABSTOP, 0},
    {"Button", "Delete", kIdDelete, 85, 3, 70, 23, BS_PUSHBUTTON | WS_TABSTOP, 0},
    {"Button", "Config", kIdConfig, 165, 3, 70, 23, BS_PUSHBUTTON | WS_TABSTOP, 0},
    {"ListBox", kPhotoListName, kIdPhotoList, 0, kToolHeight, kFill, FillLeaving(kProgramsHeight + kPositionHeight),
     LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_WANTKEYBOARDINPUT | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
         WS_TABSTOP,
     0},
    {"Static", kPositionMenuCaption, kIdPositionLabel, 6, FromBottom(kProgramsHeight + kPositionHeight - 8), 70, 17,
     SS_LEFT | SS_NOPREFIX, 0},
    {"ComboBox", "", kIdPosition, 80, FromBottom(kProgramsHeight + kPositionHeight - 4), 217, 120,
     CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0},
    {"Static", kHideProgramsCaption, kIdHideProgramsLabel, 6, FromBottom(kProgramsHeight - 4), kHideWidth, 34,
     SS_LEFT | SS_NOPREFIX, 0},
    {"Edit", "", kIdHidePrograms, 6, FromBottom(26), kHideWidth, 22, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
};
// The Config button and a double click on a line share one handler, which PreTranslate also calls
// for Enter on the list.
const ControlRoute kPhotoListRoutes[] = {
    {kIdAdd, BN_CLICKED, sb_addhdClick},
    {kIdDelete, BN_CLICKED, sb_delHDClick},
    {kIdConfig, BN_CLICKED, lb_pluginlistDblClick},
    {kIdPhotoList, LBN_DBLCLK, lb_pluginlistDblClick},
    {kIdPhotoList, LBN_SELCHANGE, lb_pluginlistSelChange},
    {kIdPosition, CBN_SELCHANGE, cb_positionChange},
};

// OK and Cancel stand before the gallery button so that Tab reaches them first, although the
// gallery button lies to their left.
const ControlLayout kPanelControls[] = {
    {"Button", "OK", kIdOk, 150, 9, 75, 25, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
    {"Button", "Cancel", kIdCancelButton, 226, 9, 75, 25, BS_PUSHBUTTON | WS_TABSTOP, 0},
    // The widget catalogue's gallery, beside the window's own buttons.
    {"Button", "Get widgets...", kIdGetWidgets, 6, 9, 100, 25, BS_PUSHBUTTON | WS_TABSTOP, 0},
};
const ControlRoute kPanelRoutes[] = {
    {kIdOk, BN_CLICKED, bt_saveClick},
    {kIdCancelButton, BN_CLICKED, bt_cancelClick},
    {kIdGetWidgets, BN_CLICKED, bt_getWidgetsClick},
};

struct ToolTip {
  int id;
  const char* text;
};
const ToolTip kToolTips[] = {{kIdAdd, "Add New"}, {kIdDelete, "Delete"}, {kIdConfig, "Config"}};

// The small pictures of the buttons, drawn as simple strokes so they scale
// with the DPI.
enum class Glyph { Check, Cross, Plus, Minus, Lines };
// The colour must not be the magenta that MakeGlyph uses as its mask, or the strokes would turn
// transparent. A button named here has to be on the panel or the photo list page, the two places
// MakeButtonPictures looks.
struct ButtonPicture {
  int id;
  Glyph glyph;
  COLORREF colour;
};
const ButtonPicture kButtonPictures[] = {
    {kIdOk, Glyph::Check, RGB(0, 128, 0)},   {kIdCancelButton, Glyph::Cross, RGB(192, 0, 0)},
    {kIdAdd, Glyph::Plus, RGB(0, 128, 0)},   {kIdDelete, Glyph::Minus, RGB(192, 0, 0)},
    {kIdConfig, Glyph::Lines, RGB(0, 64, 160)},
};


// Gives the id only; Win32OptionsWindow::Control picks the page. A new control on the photo list
// page therefore needs a case here and a mention there, or it is looked up on the general page and
// not found.
int IdOf(OptionsControl c) {
  switch (c) {
    case OptionsControl::chb_autostart: return kIdAutostart;
    case OptionsControl::HK_Showconfig: return kIdHkShowconfig;
    case OptionsControl::trb_maskAlpha: return kIdMaskAlpha;
    case OptionsControl::lbl_mask: return kIdMaskLabel;
    case OptionsControl::hk_main: return kIdHkMain;
    case OptionsControl::chb_showtrayIcon: return kIdShowTray;
    case OptionsControl::chb_customTray: return kIdCustomTray;
    case OptionsControl::edtTray: return kIdTrayPath;
    case OptionsControl::lb_pluginlist: return kIdPhotoList;
    case OptionsControl::chb_hideFullScreen: return kIdHideFullScreen;
    case OptionsControl::edtHidePrograms: return kIdHidePrograms;
    case OptionsControl::cb_position: return kIdPosition;
  }
  return 0;
}

// A shortcut code keeps Shift, Ctrl and Alt in bits of its own; the hot-key
// box keeps them in its modifier byte.
int ShortcutFromHotKeyBox(LRESULT value) {
  // The box returns the key in the low byte and its modifiers in the next one. Ctrl+A arrives as
  // 0x0241: key 0x41, modifier 2, which is HOTKEYF_CONTROL, so the code is 0x41 with kShortcutCtrl
  // added.
  const int key = LOBYTE(LOWORD(value));
  const int mods = HIBYTE(LOWORD(value));
  int code = key;
  if (mods & HOTKEYF_SHIFT) code |= kShortcutShift;
  if (mods & HOTKEYF_CONTROL) code |= kShortcutCtrl;
  if (mods & HOTKEYF_ALT) code |= kShortcutAlt;
  return code;
}

// The way back from ShortcutFromHotKeyBox. The key is the code's low byte, so the three shortcut
// bits have to lie above it. A code of 0 gives 0, which empties the box.
WPARAM HotKeyBoxFromShortcut(int code) {
  BYTE mods = 0;
  if (code & kShortcutShift) mods |= HOTKEYF_SHIFT;
  if (code & kShortcutCtrl) mods |= HOTKEYF_CONTROL;
  if (code & kShortcutAlt) mods |= HOTKEYF_ALT;
  return MAKEWORD(code & 0xFF, mods);
}


// The PNG is read for this one drawing and released after it; a file that
// cannot be read draws nothing.
void DrawPicture(HDC dc, const std::string& path, int left, int top, int right, int bottom) {
  // A rectangle with no area is turned away before the file is opened.
  if (path.empty() || right <= left || bottom <= top) return;
  Gdiplus::Bitmap picture(Widen(path).c_str());
  if (picture.GetLastStatus() != Gdiplus::Ok) return;
  Gdiplus::Graphics g(dc);
  g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  // Counts pixel positions from their centres, so a scaled picture is not shifted by half a pixel
  // against its rectangle.
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  // Mirrored edges keep the border pixels from fading into nothing when scaled.
  Gdiplus::ImageAttributes edges;
  edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  // The whole picture is stretched to the rectangle, so keeping its proportions is up to whoever
  // works out the rectangle.
  g.DrawImage(&picture, Gdiplus::Rect(left, top, right - left, bottom - top), 0, 0,
              static_cast<INT>(picture.GetWidth()), static_cast<INT>(picture.GetHeight()), Gdiplus::UnitPixel,
              &edges);
}

// A `size` x `size` image list holding the glyph; magenta is its transparent colour.
HIMAGELIST MakeGlyph(Glyph glyph, COLORREF colour, int size) {
  constexpr COLORREF kMask = RGB(255, 0, 255);
  GdiObject bitmap;
  {
    // This block ends before the image list is made, because ImageList_AddMasked needs a bitmap
    // that is no longer selected into a DC.
    MemoryDc memory;
    {
      WindowDc screen(nullptr);
      memory.reset(CreateCompatibleDC(screen.get()));
      // Made to match the screen's DC and not the memory DC: a new memory DC holds a one-pixel
      // monochrome bitmap, and a match for that would have no colours.
      bitmap.reset(CreateCompatibleBitmap(screen.get(), size, size));
    }
    HDC dc = memory.get();
    Selected inBitmap(dc, bitmap.get());
    GdiObject background(CreateSolidBrush(kMask));
    RECT all{0, 0, size, size};
    FillRect(dc, &all, static_cast<HBRUSH>(background.get()));
    // An eighth of the size but at least 2 pixels: 2 at size 16, 4 at size 32.
    GdiObject pen(CreatePen(PS_SOLID, size / 8 > 2 ? size / 8 : 2, colour));
    Selected withPen(dc, pen.get());
    // The strokes keep a quarter of the size free at each edge. At size 16, lo is 4, mid 8 and hi
    // 12, so the check mark runs (3, 8), (7, 11), (13, 3).
    const int lo = size / 4, hi = size - size / 4, mid = size / 2;
    auto line = [dc](int x1, int y1, int x2, int y2) {
      MoveToEx(dc, x1, y1, nullptr);
      LineTo(dc, x2, y2);
    };
    switch (glyph) {
      case Glyph::Check: line(lo - 1, mid, mid - 1, hi - 1); line(mid - 1, hi - 1, hi + 1, lo - 1); break;
      case Glyph::Cross: line(lo, lo, hi, hi); line(hi, lo, lo, hi); break;
      case Glyph::Plus: line(lo - 1, mid, hi + 1, mid); line(mid, lo - 1, mid, hi + 1); break;
      case Glyph::Minus: line(lo - 1, mid, hi + 1, mid); break;
      case Glyph::Lines:
        for (int y : {lo, mid, hi}) line(lo - 1, y, hi + 1, y);
        break;
    }
  }
  // The image list takes a copy of the pixels, so the bitmap can go when this function ends. The
  // caller owns the returned list, which is null if it could not be created.
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 0);
  if (list) ImageList_AddMasked(list, static_cast<HBITMAP>(bitmap.get()), kMask);
  return list;
}


}  // namespace

// --- the pages ---

void OptionsPage::Create(HWND main, HINSTANCE instance, bool visible) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kPaneClass;
  // A lookup that succeeds overwrites wc with the registered class, which does no harm because wc
  // is not used after this.
  if (!GetClassInfoA(instance, kPaneClass, &wc)) RegisterClassA(&wc);

  const DWORD paneStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (visible ? WS_VISIBLE : 0);
  // WS_EX_CONTROLPARENT lets the dialog keys step from the main window into the pane's controls;
  // without it Tab would treat the pane as one single control. The page itself goes along as the
  // creation parameter, for Proc to find it by.
  pane_ = CreateWindowExA(WS_EX_CONTROLPARENT, kPaneClass, "", paneStyle, 0, 0, 0, 0, main, nullptr, instance, this);
  // Windows created later lie lower in the z-order, so creating the controls in table order gives
  // both the Tab order and the frames below their contents. They have no size until Layout runs.
  for (std::size_t i = 0; i < controlCount_; ++i) {
    const ControlLayout& c = controls_[i];
    CreateWindowExA(c.exStyle, c.cls, c.text, kChild | c.style, 0, 0, 0, 0, pane_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
  }
  // Runs last because the pages' own versions look up their controls with Item.
  Created();
}

// Gives null before Create and for an id that belongs to another page; callers rely on that to
// find out which page holds a control.
HWND OptionsPage::Item(int id) const { return pane_ ? GetDlgItem(pane_, id) : nullptr; }

// The controls only borrow the font. The window must keep it alive until every control has been
// given another one, which is the order MakeFonts follows.
void OptionsPage::SetFont(HFONT font) {
  for (std::size_t i = 0; i < controlCount_; ++i)
    SendMessageA(Item(controls_[i].id), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// Turns the table's 96-dpi places into pixels for a page of this size. It can run again at any
// time, as it reads only the table, the page size and the current scale.
void OptionsPage::Layout(int width, int height) {
  for (std::size_t i = 0; i < controlCount_; ++i) {
    const ControlLayout& c = controls_[i];
    // A width of 0 marks a label that takes its size from its text.
    if (c.w == 0) {
      FitLabel(c);
      continue;
    }
    const int x = window_.Scale(c.x);
    // Values from just above FillLeaving(0) up to FromBottom(0) stand for a distance from the
    // page's bottom edge. On a page 400 high, FromBottom(26) gives 374 at 96 dpi; at 144 dpi the
    // distance scales to 39 and gives 361.
    const int y = c.y <= FromBottom(0) && c.y > FillLeaving(0) ? height - window_.Scale(FromBottom(0) - c.y)
                                                                : window_.Scale(c.y);
    const int w = c.w == kFill ? width - x : window_.Scale(c.w);
    // kFill reaches down to the page's bottom edge, and FillLeaving(n) stops n scaled units above
    // it. kFill has to be tested first, as it has no distance to subtract.
    const int h = c.h == kFill                ? height - y
                  : c.h <= FillLeaving(0) ? height - y - window_.Scale(FillLeaving(0) - c.h)
                                          : window_.Scale(c.h);
    // A page too small for its controls gives negative sizes here, which become 0.
    MoveWindow(Item(c.id), x, y, w > 0 ? w : 0, h > 0 ? h : 0, TRUE);
  }
}

void OptionsPage::FitLabel(int id) {
  for (std::size_t i = 0; i < controlCount_; ++i)
    if (controls_[i].id == id) FitLabel(controls_[i]);
}

// Sizes a label to its current text, of which at most 255 characters are read. Its place is only
// scaled, so a label with width 0 cannot be placed from the bottom edge.
void OptionsPage::FitLabel(const ControlLayout& layout) {
  HWND label = Item(layout.id);
  char text[256] = {};
  GetWindowTextA(label, text, sizeof text);
  SIZE size{};
  {
    // A window's DC does not come with the font the control was given by WM_SETFONT, so the font
    // is selected by hand before measuring.
    WindowDc dc(label);
    Selected font(dc.get(), window_.Font());
    GetTextExtentPoint32A(dc.get(), text, lstrlenA(text), &size);
  }
  MoveWindow(label, window_.Scale(layout.x), window_.Scale(layout.y), size.cx, size.cy, TRUE);
}

// Runs the handler of the first row that matches both the id and the notification. False means the
// table has no such row, and Proc then leaves the message to the system.
bool OptionsPage::Route(int id, int notification) {
  for (std::size_t i = 0; i < routeCount_; ++i) {
    if (routes_[i].id == id && routes_[i].notification == notification) {
      routes_[i].handler(window_.host());
      return true;
    }
  }
  return false;
}

LRESULT CALLBACK OptionsPage::Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  OptionsPage* self = WindowObject<OptionsPage>(wnd, msg, lParam);
  // Only the messages the pages answer go on; all others leave here before the handling mark and
  // the error handling are set up.
  switch (msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VKEYTOITEM:
    case WM_CONTEXTMENU:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      break;
    default:
      return DefWindowProcA(wnd, msg, wParam, lParam);
  }
  if (!self) return DefWindowProcA(wnd, msg, wParam, lParam);
  // The controls' events are the host's own handling, as the main window's
  // messages are: nothing escapes, and the photos' close requests see them.
  HandlingMark handling(wnd, msg, wParam, lParam);
  try {
    LRESULT result = 0;
    // A command from a control carries its window in lParam. One without it is not routed here and
    // goes to the default handling.
    const bool answered = msg == WM_COMMAND ? lParam && self->Route(LOWORD(wParam), HIWORD(wParam))
                                            : self->Handle(msg, wParam, lParam, result);
    if (answered) return result;
  } catch (...) {
    // An exception must not pass through the system's code that called this procedure, so it ends
    // here and the message counts as handled.
    HandleEscapedError(self->window_.form());
    return 0;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

GeneralPage::GeneralPage(Win32OptionsWindow& window) : OptionsPage(window, kGeneralControls, kGeneralRoutes) {}

void GeneralPage::Created() {
  HWND slider = Item(kIdMaskAlpha);
  // The same range of 0 to 255 that SetSliderPos clamps to; the two must agree, or the remembered
  // position would differ from the one shown.
  SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 255));
  SendMessageA(slider, TBM_SETTICFREQ, 20, 0);
  // The path box is named by the check box before it.
  NameByLabel(Item(kIdTrayPath));
}

void GeneralPage::Layout(int width, int height) {
  OptionsPage::Layout(width, height);
  // The length is in pixels, so it is set again with each layout to follow the scale. It has an
  // effect only because the slider has the TBS_FIXEDLENGTH style.
  SendMessageA(Item(kIdMaskAlpha), TBM_SETTHUMBLENGTH, window_.Scale(12), 0);
}

// Remembers the position as well as showing it, so that a later scroll message for the same place
// is not taken for a change by the user. A value of 300 becomes 255, and -5 becomes 0.
void GeneralPage::SetSliderPos(int pos) {
  sliderPos_ = pos < 0 ? 0 : pos > 255 ? 255 : pos;
  SendMessageA(Item(kIdMaskAlpha), TBM_SETPOS, TRUE, sliderPos_);
}

bool GeneralPage::Handle(UINT msg, WPARAM /*wParam*/, LPARAM lParam, LRESULT& /*result*/) {
  HWND slider = Item(kIdMaskAlpha);
  // A slider reports to its parent with WM_HSCROLL and its own window in lParam. Anything else is
  // left to the default handling.
  if (msg != WM_HSCROLL || reinterpret_cast<HWND>(lParam) != slider) return false;
  // Every step of a drag reports; the handler runs once per new position.
  const int pos = static_cast<int>(SendMessageA(slider, TBM_GETPOS, 0, 0));
  if (pos != sliderPos_) {
    // Stored before the handler runs, so a further scroll message at the same position during the
    // handler does not call it again.
    sliderPos_ = pos;
    trb_maskAlphaChange(window_.host());
  }
  return true;
}

PhotoListPage::PhotoListPage(Win32OptionsWindow& window)
    : OptionsPage(window, kPhotoListControls, kPhotoListRoutes) {}

HWND PhotoListPage::List() const { return Item(kIdPhotoList); }

void PhotoListPage::Created() {
  HWND main = window_.Main();
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(main, GWLP_HINSTANCE));
  // Owned by the main window, so the system destroys the tooltips along with it.
  buttonTips_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, main,
                                nullptr, instance, nullptr);
  for (const ToolTip& tip : kToolTips) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND means uId is the button's window, so no rectangle has to be kept up to date.
    // TTF_SUBCLASS lets the tooltip watch the mouse over the button by itself.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = Pane();
    ti.uId = reinterpret_cast<UINT_PTR>(Item(tip.id));
    ti.lpszText = const_cast<char*>(tip.text);
    SendMessageA(buttonTips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  SendMessageA(buttonTips_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 5000);
  // The tips for the list's lines are a control of their own: they stay for 10 seconds instead of
  // 5, and TTS_NOPREFIX shows an ampersand in their text as it is.
  lineTips_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                              0, main, nullptr, instance, nullptr);
  SendMessageA(lineTips_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 10000);
  // ListProc gets this page as its reference data, so the page must live until the list's
  // WM_NCDESTROY, where the subclass is removed.
  SetWindowSubclass(List(), ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
  // The program list and the position are named by their labels.
  NameByLabel(Item(kIdHidePrograms));
  HWND position = Item(kIdPosition);
  // Value and SetValue speak of a position by its index in this list, so the order is part of what
  // the handlers rely on: 0 is AsWidgetSets, 1 OnDesktop and 2 AlwaysOnTop.
  for (PositionMode mode : {PositionMode::AsWidgetSets, PositionMode::OnDesktop, PositionMode::AlwaysOnTop})
    SendMessageA(position, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PositionCaption(mode)));
  NameByLabel(position);
  EnableWindow(position, FALSE);  // no photo selected yet
}

void PhotoListPage::Layout(int width, int height) {
  OptionsPage::Layout(width, height);
  // A list box with lines of equal height asks for it with WM_MEASUREITEM only once, when it is
  // created, so a later change of scale has to be set here.
  SendMessageA(List(), LB_SETITEMHEIGHT, 0, window_.Scale(kLineHeight));
}

// True means the message is answered with result; false hands it to the default procedure. Each
// case first makes sure that the message comes from the photo list.
bool PhotoListPage::Handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  HWND list = List();
  switch (msg) {
    case WM_VKEYTOITEM:
      if (reinterpret_cast<HWND>(lParam) != list) return false;
      lb_pluginlistKeyDown(window_.host(), LOWORD(wParam));
      result = -1;  // the list box goes on with its own handling of the key
      return true;
    case WM_CONTEXTMENU: {
      if (reinterpret_cast<HWND>(wParam) != list) return false;
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Both coordinates are -1 when the menu was asked for from the keyboard, so a place at the
      // selected line is used instead.
      if (at.x == -1 && at.y == -1) at = KeyboardMenuPoint();
      pm_plistPopup(window_.host(), at.x, at.y);
      return true;
    }
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!mi || mi->CtlID != kIdPhotoList) return false;
      mi->itemHeight = static_cast<UINT>(window_.Scale(kLineHeight));
      result = TRUE;
      return true;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (!di || di->CtlID != kIdPhotoList) return false;
      DrawLine(*di);
      result = TRUE;
      return true;
    }
    default:
      return false;
  }
}

// Gives a point in screen coordinates below the selected line, indented by one line height. A line
// from 36 to 72 at 96 dpi gives (36, 72) within the list, and a line cut off at the bottom gives
// the list's bottom edge. With no selection, or with the line scrolled out of view, it is the
// list's top left corner.
POINT PhotoListPage::KeyboardMenuPoint() const {
  HWND list = List();
  POINT at{0, 0};
  const LRESULT sel = SendMessageA(list, LB_GETCURSEL, 0, 0);
  RECT item{}, client{};
  GetClientRect(list, &client);
  if (sel != LB_ERR && SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&item)) !=
                           LB_ERR &&
      item.bottom > client.top && item.top < client.bottom) {
    at = POINT{item.left + window_.Scale(kLineHeight), item.bottom < client.bottom ? item.bottom : client.bottom};
  }
  ClientToScreen(list, &at);
  return at;
}

LRESULT CALLBACK PhotoListPage::ListProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR ref) {
  auto* self = reinterpret_cast<PhotoListPage*>(ref);
  if (msg == WM_GETOBJECT) {
    try {
      bool answered = false;
      const LRESULT object = AnswerPhotoListObject(
          wnd, wParam, lParam,
          [self](int line) { return line >= 0 && static_cast<size_t>(line) < self->tips_.size() ? self->tips_[line] : ""; },
          answered);
      if (answered) return object;
    } catch (...) {
      TraceSwallowed("The photo list's accessible object");  // the system's own object answers instead
    }
  } else if (msg == WM_NCDESTROY) {
    // The subclass has to be gone before the window is; the message still reaches the list's own
    // procedure below.
    RemoveWindowSubclass(wnd, ListProc, id);
  }
  // The list handles the message first, because the tips are then placed by where its lines ended
  // up. The messages below are those that can scroll or resize it.
  const LRESULT result = DefSubclassProc(wnd, msg, wParam, lParam);
  switch (msg) {
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_SIZE:
    case LB_SETTOPINDEX:
    case LB_SETCURSEL:
      self->PlaceLineTips();
      break;
    default:
      break;
  }
  return result;
}

// Each tip is known by the list's window and its line number. The lines must already be in the
// list, since the tips' rectangles are read from it.
void PhotoListPage::SetLineTips(const std::vector<std::string>& tips) {
  HWND list = List();
  if (!lineTips_ || !list) return;
  for (size_t i = 0; i < tips_.size(); ++i) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = list;
    ti.uId = i;
    SendMessageA(lineTips_, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  // Replaced only after the old tools are deleted, because the loop above counts by the old
  // vector. ListProc also reads these texts for the accessible object.
  tips_ = tips;
  for (size_t i = 0; i < tips_.size(); ++i) {
    if (tips_[i].empty()) continue;
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = list;
    ti.uId = i;
    ti.lpszText = const_cast<char*>(tips_[i].c_str());
    SendMessageA(list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&ti.rect));
    SendMessageA(lineTips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

// The tools are fixed rectangles in the list's window and do not scroll with the lines, so each
// one is moved to where its line is now.
void PhotoListPage::PlaceLineTips() {
  HWND list = List();
  for (size_t i = 0; i < tips_.size(); ++i) {
    if (tips_[i].empty()) continue;
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = list;
    ti.uId = i;
    SendMessageA(list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&ti.rect));
    SendMessageA(lineTips_, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

void PhotoListPage::DrawLine(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT rc = item.rcItem;
  // An item id of -1 means that the list is empty; there is no line to draw, only the focus to
  // show.
  if (item.itemID == static_cast<UINT>(-1)) {
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &rc);
    return;
  }
  Selected regular(dc, window_.Font());
  char text[512] = {};
  HWND list = item.hwndItem;
  // A text of 512 characters or more would not fit the buffer with its terminator, so it is not
  // fetched and text stays empty.
  if (SendMessageA(list, LB_GETTEXTLEN, item.itemID, 0) < static_cast<LRESULT>(sizeof text))
    SendMessageA(list, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text));
  SIZE size{};
  GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
  // An empty text measures 0 high, but the drawing rules still need a line height, so the font's
  // own is used.
  if (size.cy == 0) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    size.cy = tm.tmHeight;
  }
  HIGHCONTRASTA contrast{};
  contrast.cbSize = sizeof contrast;
  const bool highContrast = SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
                            (contrast.dwFlags & HCF_HIGHCONTRASTON);
  // What the line looks like is decided there, from its place, its state and the text height; the
  // rest of this method only paints the answer, from the background up to the focus rectangle.
  const PhotoLineDrawing d = lb_pluginlistDrawItem(window_.host(), static_cast<int>(item.itemID), rc.left, rc.top,
                                                   rc.right, rc.bottom, (item.itemState & ODS_SELECTED) != 0,
                                                   (item.itemState & ODS_FOCUS) != 0, size.cy, highContrast);
  if (!d.draw) return;
  // A system colour index of 0 or more wins over the fixed colour; a negative one means that the
  // fixed colour counts.
  auto colour = [](int system, std::uint32_t fixed) { return system >= 0 ? GetSysColor(system) : fixed; };
  if (d.fillWindowColour) {
    FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
  } else {
    GdiObject fill(CreateSolidBrush(colour(d.fillSystemColour, d.fill)));
    FillRect(dc, &rc, static_cast<HBRUSH>(fill.get()));
  }
  if (d.frame) {
    GdiObject frame(CreateSolidBrush(colour(d.frameSystemColour, d.frameColour)));
    FrameRect(dc, &rc, static_cast<HBRUSH>(frame.get()));
  }
  DrawPicture(dc, d.picture, d.picLeft, d.picTop, d.picRight, d.picBottom);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour(d.textSystemColour, d.textColour));
  {
    // Text height was measured in the regular font; only the drawing switches to bold, and the
    // block puts the former font back before the focus rectangle.
    Selected bold(dc, d.bold ? window_.BoldFont() : window_.Font());
    TextOutA(dc, d.textX, d.textY, d.text.c_str(), static_cast<int>(d.text.size()));
  }
  if (d.focusRect) DrawFocusRect(dc, &rc);
}

// --- the window ---

Win32OptionsWindow::Win32OptionsWindow()
    : general_(*this), photoList_(*this), panel_(*this, kPanelControls, kPanelRoutes), pages_{&general_, &photoList_} {}

Win32OptionsWindow::~Win32OptionsWindow() = default;

void Win32OptionsWindow::MakeButtonPictures() {
  // The buttons take the new pictures before the old ones go.
  std::vector<ImageListOwner> made;
  for (const ButtonPicture& b : kButtonPictures) {
    made.emplace_back(MakeGlyph(b.glyph, b.colour, Scale(16)));
    BUTTON_IMAGELIST picture{made.back().get(), {Scale(4), 0, 0, 0}, BUTTON_IMAGELIST_ALIGN_LEFT};
    // Pictures belong to buttons on two pages, so the panel is asked first and the photo list page
    // if the panel has no such id.
    HWND button = panel_.Item(b.id) ? panel_.Item(b.id) : photoList_.Item(b.id);
    SendMessageA(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&picture));
  }
  pictures_.swap(made);
}

// MulDiv rounds to the nearest whole number: 25 gives 31 at 120 dpi (31.25), and 22 gives 28
// (27.5).
int Win32OptionsWindow::Scale(int v) const { return MulDiv(v, dpi_, 96); }

HWND Win32OptionsWindow::Control(OptionsControl c) const {
  // The photo list and the program list below it are the photo list page's.
  if (c == OptionsControl::lb_pluginlist || c == OptionsControl::edtHidePrograms || c == OptionsControl::cb_position)
    return photoList_.Item(IdOf(c));
  return general_.Item(IdOf(c));
}

void Win32OptionsWindow::Create(HWND main, Host& host, MainForm& form) {
  // Set before the pages are created, because PhotoListPage::Created asks for the main window.
  // Elsewhere a null main_ means that Create has not run yet, and the methods that test it then do
  // nothing.
  main_ = main;
  host_ = &host;
  form_ = &form;
  // The slider, hot-key and tooltip classes have to be registered before a page creates windows of
  // them.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_HOTKEY_CLASS | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(main, GWLP_HINSTANCE));

  // Needed before the panes: the photo list asks for its line height while it is being created,
  // and the answer goes through Scale.
  dpi_ = DpiOf(main);
  // The panes lie in this order, which is the order Tab goes through them.
  general_.Create(main, instance, false);
  photoList_.Create(main, instance, false);
  panel_.Create(main, instance, true);

  MakeFonts();
  MakeButtonPictures();
  // Both pages were created hidden, so this is what first shows one.
  SelectPage(0);

  // The outer size at 96 dpi, scaled, centred on the screen.
  const int w = Scale(kMainWindowWidth), h = Scale(kMainWindowHeight);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  SetWindowPos(main, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

void Win32OptionsWindow::MakeFonts() {
  // The old fonts stay until the end, after every control has the new one.
  const int height = -MulDiv(9, dpi_, 72);
  GdiObject oldFont = std::exchange(
      font_, GdiObject(CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma")));
  GdiObject oldBold = std::exchange(
      boldFont_, GdiObject(CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma")));
  SendMessageA(main_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  for (OptionsPage* page : AllPages()) page->SetFont(Font());
}

void Win32OptionsWindow::Layout() {
  // The panel is the last pane to be created, so a size change that arrives during Create ends
  // here instead of laying out half a window.
  if (!main_ || !panel_.Pane()) return;
  RECT client;
  GetClientRect(main_, &client);
  const int cw = client.right, ch = client.bottom;
  const int panelH = Scale(kPanelHeight);
  // The panel keeps its height and the page gets the rest: a client area 400 high at 96 dpi splits
  // into 359 and 41. If there is less room than the panel needs, the page gets 0.
  const int pageH = ch > panelH ? ch - panelH : 0;
  for (OptionsPage* page : pages_) MoveWindow(page->Pane(), 0, 0, cw, pageH, TRUE);
  MoveWindow(panel_.Pane(), 0, pageH, cw, panelH, TRUE);
  // The hidden page is laid out too, so SelectPage only has to switch which one is visible.
  for (OptionsPage* page : pages_) page->Layout(cw, pageH);
  panel_.Layout(cw, panelH);
}

// Takes the commands that reach the main window. True means that the command is dealt with, even
// if nothing had to be done for it.
bool Win32OptionsWindow::DialogCommand(int id, int notification, HWND from) {
  if (!main_) return false;
  // With Enter and Esc the dialog handling may find no button of that id directly on the main
  // window, as the buttons lie in panes, and then sends the command without a window.
  if (!from) {
    if (id == IDCANCEL) return true;  // Esc: no cancel button here
    if (id != kIdOk) return false;
    notification = BN_CLICKED;  // "OK" pressed with no button named
  }
  for (OptionsPage* page : AllPages())
    if (page->Item(id)) return page->Route(id, notification);
  return false;
}

// The focus is noted while the window is losing activation, so that FocusControl can return it to
// the same control.
void Win32OptionsWindow::Activated(bool active) {
  if (!main_) return;
  if (!active) lastFocus_ = GetFocus();
  else ShowFocusCues(main_);
}

void Win32OptionsWindow::FocusControl() {
  if (!main_) return;
  // The remembered control may be gone or on the page that is now hidden; a control in a hidden
  // pane does not count as visible. The first control in Tab order then gets the focus.
  HWND to = lastFocus_ && IsChild(main_, lastFocus_) && IsWindowVisible(lastFocus_)
                ? lastFocus_
                : GetNextDlgTabItem(main_, nullptr, FALSE);
  if (to) SetFocus(to);
}

void Win32OptionsWindow::ColoursChanged() {
  // The photo lines follow high contrast.
  if (main_) InvalidateRect(photoList_.List(), nullptr, TRUE);
}

void Win32OptionsWindow::DpiChanged(int dpi, const RECT& suggested) {
  if (!main_) return;
  // Changed first, because the fonts, the pictures and the layout below are all scaled by it. The
  // window then takes the rectangle the system suggests.
  dpi_ = dpi;
  MakeFonts();
  MakeButtonPictures();
  SetWindowPos(main_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

// The answer to the dialog handling's question for the default button: the id in the low word and
// DC_HASDEFID in the high one. This is how Enter finds OK although the button lies in a pane.
LRESULT Win32OptionsWindow::DefaultButton() { return MAKELRESULT(kIdOk, DC_HASDEFID); }

// Runs a handler that is called from the message loop, where the catch in OptionsPage::Proc does
// not cover it, and reports an error in the same way.
template <class Handler>
void Win32OptionsWindow::RunFromLoop(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    HandleEscapedError(*form_);
  }
}

// Looks at a message before it is dispatched. True means that it has been used up and must not be
// translated or dispatched any more.
bool Win32OptionsWindow::PreTranslate(MSG& msg) {
  if (!main_ || !host_ || !IsWindowVisible(main_)) return false;
  if (msg.hwnd != main_ && !IsChild(main_, msg.hwnd)) return false;
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) ShowFocusCues(main_);
  // Key preview: the form sees the key before the control that has the focus.
  if (msg.message == WM_KEYDOWN) RunFromLoop([&] { FormKeyDown(*host_, static_cast<int>(msg.wParam)); });
  HWND list = photoList_.List();
  if (msg.hwnd == list && IsWindowVisible(list)) {
    // On the photo list Enter configures the photo, as a double click does,
    // instead of pressing OK; the context-menu key and Shift+F10 open the
    // list's menu at its selected line. Both halves of the keys are taken.
    const bool key = msg.message == WM_KEYDOWN || msg.message == WM_KEYUP;
    const bool sysKey = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP;
    const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    if (key && msg.wParam == VK_RETURN) {
      if (down) RunFromLoop([&] { lb_pluginlistDblClick(*host_); });
      return true;
    }
    // F10 arrives as a system key, so WM_SYSKEYDOWN and WM_SYSKEYUP are accepted for it as well.
    if ((key && msg.wParam == VK_APPS) || ((key || sysKey) && msg.wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0)) {
      // Only the press opens the menu, but the release is taken too: the system makes a
      // WM_CONTEXTMENU from the release of the context-menu key, which would open it a second
      // time.
      if (down) {
        const POINT at = photoList_.KeyboardMenuPoint();
        RunFromLoop([&] { pm_plistPopup(*host_, at.x, at.y); });
      }
      return true;
    }
  }
  // The rest is the dialog keys, such as Tab, the arrows, Enter and Esc; what is not one of them
  // is still dispatched by this call.
  return IsDialogMessageA(main_, &msg) != FALSE;
}

bool Win32OptionsWindow::Shown() { return main_ && IsWindowVisible(main_); }

void Win32OptionsWindow::SelectPage(int page) {
  // There are exactly two pages, which is why 1 - page below names the other one. A call before
  // the panes exist changes nothing.
  if (page < 0 || page > 1 || !pages_[page]->Pane()) return;
  page_ = page;
  ShowWindow(pages_[page]->Pane(), SW_SHOW);
  ShowWindow(pages_[1 - page]->Pane(), SW_HIDE);
}

int Win32OptionsWindow::Value(OptionsControl c) {
  HWND ctl = Control(c);
  switch (c) {
    case OptionsControl::chb_autostart:
    case OptionsControl::chb_showtrayIcon:
    case OptionsControl::chb_customTray:
    case OptionsControl::chb_hideFullScreen:
      return SendMessageA(ctl, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    case OptionsControl::HK_Showconfig:
    case OptionsControl::hk_main:
      return ShortcutFromHotKeyBox(SendMessageA(ctl, HKM_GETHOTKEY, 0, 0));
    case OptionsControl::trb_maskAlpha:
      return static_cast<int>(SendMessageA(ctl, TBM_GETPOS, 0, 0));
    case OptionsControl::lb_pluginlist: {
      const LRESULT sel = SendMessageA(ctl, LB_GETCURSEL, 0, 0);
      return sel == LB_ERR ? -1 : static_cast<int>(sel);
    }
    case OptionsControl::cb_position: {
      const LRESULT sel = SendMessageA(ctl, CB_GETCURSEL, 0, 0);
      // A disabled box reads as -1 whatever it shows, to match SetValue, which disables it for a
      // negative value.
      return !IsWindowEnabled(ctl) || sel == CB_ERR ? -1 : static_cast<int>(sel);
    }
    default:
      return 0;
  }
}

void Win32OptionsWindow::SetValue(OptionsControl c, int value) {
  HWND ctl = Control(c);
  switch (c) {
    case OptionsControl::chb_autostart:
    case OptionsControl::chb_showtrayIcon:
    case OptionsControl::chb_customTray:
    case OptionsControl::chb_hideFullScreen:
      SendMessageA(ctl, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case OptionsControl::HK_Showconfig:
    case OptionsControl::hk_main:
      SendMessageA(ctl, HKM_SETHOTKEY, HotKeyBoxFromShortcut(value), 0);
      break;
    case OptionsControl::trb_maskAlpha:
      // Goes through the page and not straight to the slider, so that the position remembered
      // there stays in step.
      general_.SetSliderPos(value);
      break;
    case OptionsControl::lb_pluginlist:
      // A value of -1 clears the selection. The list box sends no LBN_SELCHANGE for a selection
      // made this way, so lb_pluginlistSelChange does not run.
      SendMessageA(ctl, LB_SETCURSEL, static_cast<WPARAM>(value), 0);
      break;
    case OptionsControl::cb_position:
      SendMessageA(ctl, CB_SETCURSEL, static_cast<WPARAM>(value), 0);  // -1 empties it
      EnableWindow(ctl, value >= 0);
      break;
    default:
      break;
  }
}

void Win32OptionsWindow::SetText(OptionsControl c, const std::string& text) {
  SetWindowTextA(Control(c), text.c_str());
  // The only label whose text changes its size; the other controls keep the size from their table.
  if (c == OptionsControl::lbl_mask) general_.FitLabel(kIdMaskLabel);
}

std::string Win32OptionsWindow::Text(OptionsControl c) {
  HWND ctl = Control(c);
  const int length = GetWindowTextLengthA(ctl);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  // The reported length can be larger than the text really is, so the string is cut to what was
  // copied, which also drops the terminator.
  text.resize(static_cast<size_t>(GetWindowTextA(ctl, &text[0], length + 1)));
  return text;
}

void Win32OptionsWindow::SetPhotoLineTips(const std::vector<std::string>& tips) { photoList_.SetLineTips(tips); }

void Win32OptionsWindow::SetPhotoLines(const std::vector<std::string>& names) {
  HWND list = Control(OptionsControl::lb_pluginlist);
  // Drawing is off while the lines are replaced, so the list does not flicker through each step;
  // the repaint at the end shows the result at once.
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& name : names) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

int Win32OptionsWindow::PhotoLineCount() {
  return static_cast<int>(SendMessageA(Control(OptionsControl::lb_pluginlist), LB_GETCOUNT, 0, 0));
}

// Gives screen coordinates, as wanted for placing a menu right below the button.
void Win32OptionsWindow::AddButtonBottomLeft(int& x, int& y) {
  RECT rc{};
  GetWindowRect(photoList_.Item(kIdAdd), &rc);
  x = rc.left;
  y = rc.bottom;
}

bool Win32OptionsWindow::ChooseFile(const std::string& title, const std::string& filter, std::string& path) {
  // "text|pattern|..." becomes the dialog's list of zero-ended strings.
  std::string filters = filter;
  for (char& ch : filters)
    if (ch == '|') ch = '\0';
  // The list of strings must end with an empty one. "PNG|*.png" becomes PNG, *.png and the two
  // closing zeros, whether or not the filter ends with a bar.
  filters.append(2, '\0');
  // The dialog reads this buffer as well as writing it; being empty, it suggests no file name.
  char file[MAX_PATH * 2] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = main_;
  ofn.lpstrFilter = filters.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  // The dialog hosts shell parts that want a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Looked up once, on the first call, and kept. If the function is not found, open is null and
  // the result is the same as a cancelled dialog.
  static const auto open = SystemFunction<decltype(&GetOpenFileNameA)>("comdlg32.dll", "GetOpenFileNameA");
  bool chosen = false;
  {
    HostModalLoop modal;
    chosen = open && open(&ofn) != FALSE;
  }
  // Each successful CoInitializeEx needs its counterpart, also when it only reports that COM was
  // already running. After a failure, such as a thread in another apartment model, there is
  // nothing to undo.
  if (SUCCEEDED(com)) CoUninitialize();
  // On cancel or failure the caller's path keeps its old value.
  if (!chosen) return false;
  path = file;
  return true;
}

}  // namespace lmf::win32
