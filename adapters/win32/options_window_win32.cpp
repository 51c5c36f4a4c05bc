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
#include "settings/UntPub.h"

#include <commctrl.h>
#include <commdlg.h>
#include <objidl.h>
#include <gdiplus.h>
#include <windowsx.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace lmf::win32 {

namespace {

constexpr char kPaneClass[] = "TLumifoldPane";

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
  kIdAdd,
  kIdDelete,
  kIdConfig,
  kIdPhotoList,
  kIdLast,
};

enum Parent { kGeneral, kPhotoList, kPanel };

// One control at its 96-dpi place, relative to its page or the panel; a size
// of 0 sizes a label to its text.
struct ControlLayout {
  int id;
  Parent parent;
  const char* cls;
  const char* text;
  DWORD style;
  DWORD exStyle;
  int x, y, w, h;
};

// Controls of a group box lie at the group's origin plus their own place.
constexpr int kShowCaseX = 2, kShowCaseY = 62, kTrayX = 0, kTrayY = 178;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr int kPanelHeight = 41, kToolHeight = 30, kLineHeight = 36;

// A screen reader names a control by its own window text (Wine only so;
// Windows also by the label before it): the slider, the hot-key boxes and
// the list carry their label's text, which none of them shows. The list has
// no label: it carries what the tray menu calls its page.
constexpr char kPhotoListName[] = "Photos";

// Group boxes come last so they lie below the controls they frame.
const ControlLayout kControls[] = {
    {kIdAutostart, kGeneral, "Button", "Run this program when Windows starts", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 6, 7,
     251, 17},
    {kIdShowconfigLabel, kGeneral, "Static", "Show Options HotKey", SS_LEFT | SS_NOPREFIX, 0, 4, 37, 0, 0},
    {kIdHkShowconfig, kGeneral, HOTKEY_CLASSA, "Show Options HotKey", WS_TABSTOP, WS_EX_CLIENTEDGE, 136, 36, 159, 19},
    {kIdTransparenceLabel, kGeneral, "Static", "Transparence", SS_LEFT | SS_NOPREFIX, 0, kShowCaseX + 9,
     kShowCaseY + 28, 0, 0},
    {kIdMaskAlpha, kGeneral, TRACKBAR_CLASSA, "Transparence", TBS_HORZ | TBS_AUTOTICKS | TBS_FIXEDLENGTH | WS_TABSTOP, 0,
     kShowCaseX + 88, kShowCaseY + 28, 161, 24},
    {kIdMaskLabel, kGeneral, "Static", "[255]", SS_LEFT | SS_NOPREFIX, 0, kShowCaseX + 256, kShowCaseY + 28, 0, 0},
    {kIdHotKeyLabel, kGeneral, "Static", "HotKey", SS_LEFT | SS_NOPREFIX, 0, kShowCaseX + 11, kShowCaseY + 64, 0,
     0},
    {kIdHkMain, kGeneral, HOTKEY_CLASSA, "HotKey", WS_TABSTOP, WS_EX_CLIENTEDGE, kShowCaseX + 93, kShowCaseY + 63, 196,
     19},
    {kIdShowTray, kGeneral, "Button", "Enabled TrayIcon", BS_AUTOCHECKBOX | WS_TABSTOP, 0, kTrayX + 8, kTrayY + 25,
     161, 17},
    {kIdCustomTray, kGeneral, "Button", "Custom trayicon", BS_AUTOCHECKBOX | WS_TABSTOP, 0, kTrayX + 33,
     kTrayY + 52, 107, 17},
    {kIdTrayPath, kGeneral, "Edit", "", ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, kTrayX + 144,
     kTrayY + 52, 145, 22},
    {kIdShowCaseGroup, kGeneral, "Button", "Show Case ", BS_GROUPBOX, 0, kShowCaseX, kShowCaseY, 297, 103},
    {kIdTrayGroup, kGeneral, "Button", "TrayIcon", BS_GROUPBOX, 0, kTrayX, kTrayY, 297, 93},
    {kIdAdd, kPhotoList, "Button", "Add", BS_PUSHBUTTON | WS_TABSTOP, 0, 6, 3, 70, 23},
    {kIdDelete, kPhotoList, "Button", "Delete", BS_PUSHBUTTON | WS_TABSTOP, 0, 85, 3, 70, 23},
    {kIdConfig, kPhotoList, "Button", "Config", BS_PUSHBUTTON | WS_TABSTOP, 0, 165, 3, 70, 23},
    {kIdPhotoList, kPhotoList, "ListBox", kPhotoListName,
     LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_WANTKEYBOARDINPUT | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
         WS_TABSTOP,
     0, 0, kToolHeight, 0, 0},
    {kIdOk, kPanel, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 150, 9, 75, 25},
    {kIdCancelButton, kPanel, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 0, 226, 9, 75, 25},
};

struct ToolTip {
  int id;
  const char* text;
};
const ToolTip kToolTips[] = {{kIdAdd, "Add New"}, {kIdDelete, "Delete"}, {kIdConfig, "Config"}};

// The small pictures of the buttons, drawn as simple strokes so they scale
// with the DPI.
enum class Glyph { Check, Cross, Plus, Minus, Lines };
struct ButtonPicture {
  int id;
  Parent parent;
  Glyph glyph;
  COLORREF colour;
};
const ButtonPicture kButtonPictures[] = {
    {kIdOk, kPanel, Glyph::Check, RGB(0, 128, 0)},       {kIdCancelButton, kPanel, Glyph::Cross, RGB(192, 0, 0)},
    {kIdAdd, kPhotoList, Glyph::Plus, RGB(0, 128, 0)},   {kIdDelete, kPhotoList, Glyph::Minus, RGB(192, 0, 0)},
    {kIdConfig, kPhotoList, Glyph::Lines, RGB(0, 64, 160)},
};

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
  }
  return 0;
}

// A shortcut code keeps Shift, Ctrl and Alt in bits of its own; the hot-key
// box keeps them in its modifier byte.
int ShortcutFromHotKeyBox(LRESULT value) {
  const int key = LOBYTE(LOWORD(value));
  const int mods = HIBYTE(LOWORD(value));
  int code = key;
  if (mods & HOTKEYF_SHIFT) code |= kShortcutShift;
  if (mods & HOTKEYF_CONTROL) code |= kShortcutCtrl;
  if (mods & HOTKEYF_ALT) code |= kShortcutAlt;
  return code;
}

WPARAM HotKeyBoxFromShortcut(int code) {
  BYTE mods = 0;
  if (code & kShortcutShift) mods |= HOTKEYF_SHIFT;
  if (code & kShortcutCtrl) mods |= HOTKEYF_CONTROL;
  if (code & kShortcutAlt) mods |= HOTKEYF_ALT;
  return MAKEWORD(code & 0xFF, mods);
}

// The pages and the panel hand their controls' notifications to the main
// window, which answers them all.
LRESULT CALLBACK PaneProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CONTEXTMENU:
    case WM_VKEYTOITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      if (HWND root = GetAncestor(wnd, GA_ROOT)) return SendMessageA(root, msg, wParam, lParam);
      break;
    default:
      break;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

// The PNG is read for this one drawing and released after it; a file that
// cannot be read draws nothing.
void DrawPicture(HDC dc, const std::string& path, int left, int top, int right, int bottom) {
  if (path.empty() || right <= left || bottom <= top) return;
  Gdiplus::Bitmap picture(Widen(path).c_str());
  if (picture.GetLastStatus() != Gdiplus::Ok) return;
  Gdiplus::Graphics g(dc);
  g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  // Mirrored edges keep the border pixels from fading into nothing when scaled.
  Gdiplus::ImageAttributes edges;
  edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  g.DrawImage(&picture, Gdiplus::Rect(left, top, right - left, bottom - top), 0, 0,
              static_cast<INT>(picture.GetWidth()), static_cast<INT>(picture.GetHeight()), Gdiplus::UnitPixel,
              &edges);
}

// A `size` x `size` image list holding the glyph; magenta is its transparent colour.
HIMAGELIST MakeGlyph(Glyph glyph, COLORREF colour, int size) {
  constexpr COLORREF kMask = RGB(255, 0, 255);
  GdiObject bitmap;
  {
    MemoryDc memory;
    {
      WindowDc screen(nullptr);
      memory.reset(CreateCompatibleDC(screen.get()));
      bitmap.reset(CreateCompatibleBitmap(screen.get(), size, size));
    }
    HDC dc = memory.get();
    Selected inBitmap(dc, bitmap.get());
    GdiObject background(CreateSolidBrush(kMask));
    RECT all{0, 0, size, size};
    FillRect(dc, &all, static_cast<HBRUSH>(background.get()));
    GdiObject pen(CreatePen(PS_SOLID, size / 8 > 2 ? size / 8 : 2, colour));
    Selected withPen(dc, pen.get());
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
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 0);
  if (list) ImageList_AddMasked(list, static_cast<HBITMAP>(bitmap.get()), kMask);
  return list;
}

}  // namespace

Win32OptionsWindow::~Win32OptionsWindow() = default;

void Win32OptionsWindow::MakeButtonPictures() {
  const HWND parents[] = {pages_[0], pages_[1], panel_};
  // The buttons take the new pictures before the old ones go.
  std::vector<ImageListOwner> made;
  for (const ButtonPicture& b : kButtonPictures) {
    made.emplace_back(MakeGlyph(b.glyph, b.colour, Scale(16)));
    BUTTON_IMAGELIST picture{made.back().get(), {Scale(4), 0, 0, 0}, BUTTON_IMAGELIST_ALIGN_LEFT};
    SendMessageA(GetDlgItem(parents[b.parent], b.id), BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&picture));
  }
  pictures_.swap(made);
}

int Win32OptionsWindow::Scale(int v) const { return MulDiv(v, dpi_, 96); }

HWND Win32OptionsWindow::Control(OptionsControl c) const {
  return GetDlgItem(pages_[c == OptionsControl::lb_pluginlist ? 1 : 0], IdOf(c));
}

void Win32OptionsWindow::Create(HWND main, MainForm& form) {
  main_ = main;
  form_ = &form;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_HOTKEY_CLASS | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(main, GWLP_HINSTANCE));

  WNDCLASSA wc{};
  wc.lpfnWndProc = PaneProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kPaneClass;
  RegisterClassA(&wc);

  dpi_ = DpiOf(main);
  const DWORD paneStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  for (HWND& page : pages_)
    page = CreateWindowExA(WS_EX_CONTROLPARENT, kPaneClass, "", paneStyle, 0, 0, 0, 0, main, nullptr, instance,
                           nullptr);
  panel_ = CreateWindowExA(WS_EX_CONTROLPARENT, kPaneClass, "", paneStyle | WS_VISIBLE, 0, 0, 0, 0, main, nullptr,
                           instance, nullptr);

  const HWND parents[] = {pages_[0], pages_[1], panel_};
  for (const ControlLayout& layout : kControls) {
    CreateWindowExA(layout.exStyle, layout.cls, layout.text, kChild | layout.style, 0, 0, 0, 0,
                    parents[layout.parent], reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), instance,
                    nullptr);
  }

  HWND slider = GetDlgItem(pages_[0], kIdMaskAlpha);
  SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 255));
  SendMessageA(slider, TBM_SETTICFREQ, 20, 0);

  tooltip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, main,
                             nullptr, instance, nullptr);
  for (const ToolTip& tip : kToolTips) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = pages_[1];
    ti.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(pages_[1], tip.id));
    ti.lpszText = const_cast<char*>(tip.text);
    SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  SendMessageA(tooltip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 5000);
  lineTips_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                              0, main, nullptr, instance, nullptr);
  SendMessageA(lineTips_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 10000);
  SetWindowSubclass(GetDlgItem(pages_[1], kIdPhotoList), PhotoListProc, 1, reinterpret_cast<DWORD_PTR>(this));
  // The path box is named by the check box before it.
  NameByLabel(GetDlgItem(pages_[0], kIdTrayPath));

  MakeFonts();
  MakeButtonPictures();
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
  const HWND parents[] = {pages_[0], pages_[1], panel_};
  for (const ControlLayout& layout : kControls)
    SendMessageA(GetDlgItem(parents[layout.parent], layout.id), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
}

void Win32OptionsWindow::Layout() {
  if (!main_ || !panel_) return;
  RECT client;
  GetClientRect(main_, &client);
  const int cw = client.right, ch = client.bottom;
  const int panelH = Scale(kPanelHeight);
  const int pageH = ch > panelH ? ch - panelH : 0;
  for (HWND page : pages_) MoveWindow(page, 0, 0, cw, pageH, TRUE);
  MoveWindow(panel_, 0, pageH, cw, panelH, TRUE);

  const HWND parents[] = {pages_[0], pages_[1], panel_};
  for (const ControlLayout& layout : kControls) {
    HWND ctl = GetDlgItem(parents[layout.parent], layout.id);
    if (layout.w == 0 && layout.id != kIdPhotoList) {
      FitLabel(ctl, layout.x, layout.y);
      continue;
    }
    int w = Scale(layout.w), h = Scale(layout.h);
    if (layout.id == kIdPhotoList) {
      w = cw;
      h = pageH > Scale(kToolHeight) ? pageH - Scale(kToolHeight) : 0;
    }
    MoveWindow(ctl, Scale(layout.x), Scale(layout.y), w, h, TRUE);
  }
  HWND list = GetDlgItem(pages_[1], kIdPhotoList);
  SendMessageA(list, LB_SETITEMHEIGHT, 0, Scale(kLineHeight));
  SendMessageA(GetDlgItem(pages_[0], kIdMaskAlpha), TBM_SETTHUMBLENGTH, Scale(12), 0);
}

void Win32OptionsWindow::FitLabel(HWND label, int x, int y) {
  char text[256] = {};
  GetWindowTextA(label, text, sizeof text);
  SIZE size{};
  {
    WindowDc dc(label);
    Selected font(dc.get(), font_.get());
    GetTextExtentPoint32A(dc.get(), text, lstrlenA(text), &size);
  }
  MoveWindow(label, Scale(x), Scale(y), size.cx, size.cy, TRUE);
}

bool Win32OptionsWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (!form_) return false;
  auto raise = [this](OptionsEvent e, int arg = 0, int x = 0, int y = 0) { form_->OptionsEventRaised(e, arg, x, y); };
  result = 0;
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDCANCEL && !lParam) return true;  // Esc: no cancel button here
      if (id == kIdOk && (code == BN_CLICKED || !lParam)) {
        raise(OptionsEvent::bt_saveClick);
        return true;
      }
      if (code == LBN_DBLCLK && id == kIdPhotoList) {
        raise(OptionsEvent::lb_pluginlistDblClick);
        return true;
      }
      if (code != BN_CLICKED || !lParam) return false;
      switch (id) {
        case kIdCancelButton: raise(OptionsEvent::bt_cancelClick); return true;
        case kIdShowTray: raise(OptionsEvent::chb_showtrayIconClick); return true;
        case kIdCustomTray: raise(OptionsEvent::chb_customTrayClick); return true;
        case kIdAdd: raise(OptionsEvent::sb_addhdClick); return true;
        case kIdDelete: raise(OptionsEvent::sb_delHDClick); return true;
        case kIdConfig: raise(OptionsEvent::sb_modyHDClick); return true;
        default: return id == kIdAutostart;
      }
    }
    case WM_HSCROLL: {
      HWND slider = GetDlgItem(pages_[0], kIdMaskAlpha);
      if (reinterpret_cast<HWND>(lParam) != slider) return false;
      const int pos = static_cast<int>(SendMessageA(slider, TBM_GETPOS, 0, 0));
      if (pos != sliderPos_) {
        sliderPos_ = pos;
        raise(OptionsEvent::trb_maskAlphaChange);
      }
      return true;
    }
    case WM_VKEYTOITEM:
      if (reinterpret_cast<HWND>(lParam) != GetDlgItem(pages_[1], kIdPhotoList)) return false;
      raise(OptionsEvent::lb_pluginlistKeyDown, LOWORD(wParam));
      result = -1;  // the list box goes on with its own handling of the key
      return true;
    case WM_CONTEXTMENU: {
      HWND list = GetDlgItem(pages_[1], kIdPhotoList);
      if (reinterpret_cast<HWND>(wParam) != list) return false;
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (at.x == -1 && at.y == -1) at = KeyboardMenuPoint();
      raise(OptionsEvent::lb_pluginlistContextPopup, 0, at.x, at.y);
      return true;
    }
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!mi || mi->CtlID != kIdPhotoList) return false;
      mi->itemHeight = static_cast<UINT>(Scale(kLineHeight));
      result = TRUE;
      return true;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (!di || di->CtlID != kIdPhotoList) return false;
      DrawPhotoLine(*di);
      result = TRUE;
      return true;
    }
    case WM_SIZE:
      Layout();
      return false;
    case WM_ACTIVATE:
      // The focus comes back to the control that had it, and shows.
      if (LOWORD(wParam) == WA_INACTIVE) lastFocus_ = GetFocus();
      else ShowFocusCues(main_);
      return false;
    case WM_SETFOCUS: {
      HWND to = lastFocus_ && IsChild(main_, lastFocus_) && IsWindowVisible(lastFocus_)
                    ? lastFocus_
                    : GetNextDlgTabItem(main_, nullptr, FALSE);
      if (to) SetFocus(to);
      return true;
    }
    case DM_GETDEFID:
      result = MAKELRESULT(kIdOk, DC_HASDEFID);
      return true;
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
      // High contrast may have come or gone: the photo lines follow.
      InvalidateRect(GetDlgItem(pages_[1], kIdPhotoList), nullptr, TRUE);
      return false;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wParam);
      MakeFonts();
      MakeButtonPictures();
      const RECT* r = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(main_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return true;
    }
    default:
      return false;
  }
}

bool Win32OptionsWindow::PreTranslate(MSG& msg) {
  if (!main_ || !form_ || !IsWindowVisible(main_)) return false;
  if (msg.hwnd != main_ && !IsChild(main_, msg.hwnd)) return false;
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) ShowFocusCues(main_);
  // Key preview: the form sees the key before the control that has the focus.
  if (msg.message == WM_KEYDOWN) RaiseFromLoop(OptionsEvent::FormKeyDown, static_cast<int>(msg.wParam));
  HWND list = GetDlgItem(pages_[1], kIdPhotoList);
  if (msg.hwnd == list && IsWindowVisible(list)) {
    // On the photo list Enter configures the photo, as a double click does,
    // instead of pressing OK; the context-menu key and Shift+F10 open the
    // list's menu at its selected line. Both halves of the keys are taken.
    const bool key = msg.message == WM_KEYDOWN || msg.message == WM_KEYUP;
    const bool sysKey = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP;
    const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    if (key && msg.wParam == VK_RETURN) {
      if (down) RaiseFromLoop(OptionsEvent::lb_pluginlistDblClick);
      return true;
    }
    if ((key && msg.wParam == VK_APPS) || ((key || sysKey) && msg.wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0)) {
      if (down) {
        const POINT at = KeyboardMenuPoint();
        RaiseFromLoop(OptionsEvent::lb_pluginlistContextPopup, 0, at.x, at.y);
      }
      return true;
    }
  }
  return IsDialogMessageA(main_, &msg) != FALSE;
}

void Win32OptionsWindow::RaiseFromLoop(OptionsEvent e, int arg, int x, int y) {
  try {
    form_->OptionsEventRaised(e, arg, x, y);
  } catch (...) {
    HandleEscapedError(*form_);
  }
}

POINT Win32OptionsWindow::KeyboardMenuPoint() const {
  HWND list = GetDlgItem(pages_[1], kIdPhotoList);
  POINT at{0, 0};
  const LRESULT sel = SendMessageA(list, LB_GETCURSEL, 0, 0);
  RECT item{}, client{};
  GetClientRect(list, &client);
  if (sel != LB_ERR && SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&item)) !=
                           LB_ERR &&
      item.bottom > client.top && item.top < client.bottom) {
    at = POINT{item.left + Scale(kLineHeight), item.bottom < client.bottom ? item.bottom : client.bottom};
  }
  ClientToScreen(list, &at);
  return at;
}

LRESULT CALLBACK Win32OptionsWindow::PhotoListProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                                   DWORD_PTR ref) {
  auto* self = reinterpret_cast<Win32OptionsWindow*>(ref);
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
    RemoveWindowSubclass(wnd, PhotoListProc, id);
  }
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

void Win32OptionsWindow::SetPhotoLineTips(const std::vector<std::string>& tips) {
  HWND list = GetDlgItem(pages_[1], kIdPhotoList);
  if (!lineTips_ || !list) return;
  for (size_t i = 0; i < tips_.size(); ++i) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = list;
    ti.uId = i;
    SendMessageA(lineTips_, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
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

void Win32OptionsWindow::PlaceLineTips() {
  HWND list = GetDlgItem(pages_[1], kIdPhotoList);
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

void Win32OptionsWindow::DrawPhotoLine(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT rc = item.rcItem;
  if (item.itemID == static_cast<UINT>(-1)) {
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &rc);
    return;
  }
  Selected regular(dc, font_.get());
  char text[512] = {};
  HWND list = item.hwndItem;
  if (SendMessageA(list, LB_GETTEXTLEN, item.itemID, 0) < static_cast<LRESULT>(sizeof text))
    SendMessageA(list, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text));
  SIZE size{};
  GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
  if (size.cy == 0) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    size.cy = tm.tmHeight;
  }
  HIGHCONTRASTA contrast{};
  contrast.cbSize = sizeof contrast;
  const bool highContrast = SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
                            (contrast.dwFlags & HCF_HIGHCONTRASTON);
  const PhotoLineDrawing d = form_->DrawPhotoLine(static_cast<int>(item.itemID), rc.left, rc.top, rc.right, rc.bottom,
                                                  (item.itemState & ODS_SELECTED) != 0,
                                                  (item.itemState & ODS_FOCUS) != 0, size.cy, highContrast);
  if (!d.draw) return;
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
    Selected bold(dc, d.bold ? boldFont_.get() : font_.get());
    TextOutA(dc, d.textX, d.textY, d.text.c_str(), static_cast<int>(d.text.size()));
  }
  if (d.focusRect) DrawFocusRect(dc, &rc);
}

bool Win32OptionsWindow::Shown() { return main_ && IsWindowVisible(main_); }

void Win32OptionsWindow::SelectPage(int page) {
  if (page < 0 || page > 1 || !pages_[page]) return;
  page_ = page;
  ShowWindow(pages_[page], SW_SHOW);
  ShowWindow(pages_[1 - page], SW_HIDE);
}

int Win32OptionsWindow::Value(OptionsControl c) {
  HWND ctl = Control(c);
  switch (c) {
    case OptionsControl::chb_autostart:
    case OptionsControl::chb_showtrayIcon:
    case OptionsControl::chb_customTray:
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
      SendMessageA(ctl, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case OptionsControl::HK_Showconfig:
    case OptionsControl::hk_main:
      SendMessageA(ctl, HKM_SETHOTKEY, HotKeyBoxFromShortcut(value), 0);
      break;
    case OptionsControl::trb_maskAlpha:
      sliderPos_ = value < 0 ? 0 : value > 255 ? 255 : value;
      SendMessageA(ctl, TBM_SETPOS, TRUE, sliderPos_);
      break;
    case OptionsControl::lb_pluginlist:
      SendMessageA(ctl, LB_SETCURSEL, static_cast<WPARAM>(value), 0);
      break;
    default:
      break;
  }
}

void Win32OptionsWindow::SetText(OptionsControl c, const std::string& text) {
  HWND ctl = Control(c);
  SetWindowTextA(ctl, text.c_str());
  if (c == OptionsControl::lbl_mask) FitLabel(ctl, kShowCaseX + 256, kShowCaseY + 28);
}

void Win32OptionsWindow::SetPhotoLines(const std::vector<std::string>& names) {
  HWND list = Control(OptionsControl::lb_pluginlist);
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& name : names) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

int Win32OptionsWindow::PhotoLineCount() {
  return static_cast<int>(SendMessageA(Control(OptionsControl::lb_pluginlist), LB_GETCOUNT, 0, 0));
}

void Win32OptionsWindow::AddButtonBottomLeft(int& x, int& y) {
  RECT rc{};
  GetWindowRect(GetDlgItem(pages_[1], kIdAdd), &rc);
  x = rc.left;
  y = rc.bottom;
}

bool Win32OptionsWindow::ChooseFile(const std::string& title, const std::string& filter, std::string& path) {
  // "text|pattern|..." becomes the dialog's list of zero-ended strings.
  std::string filters = filter;
  for (char& ch : filters)
    if (ch == '|') ch = '\0';
  filters.append(2, '\0');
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
  static const auto open = SystemFunction<decltype(&GetOpenFileNameA)>("comdlg32.dll", "GetOpenFileNameA");
  bool chosen = false;
  {
    HostModalLoop modal;
    chosen = open && open(&ofn) != FALSE;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (!chosen) return false;
  path = file;
  return true;
}

}  // namespace lmf::win32
