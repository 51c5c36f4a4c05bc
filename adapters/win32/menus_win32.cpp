// Popup menus and their painter: every item owner-drawn in the program's own
// flat style, every item still carrying its caption as its string.
#include "adapters/win32/menus_win32.h"
#include "adapters/win32/windows_win32.h"

#include <memory>

#include "adapters/win32/gdi.h"
#include "ui/menu_colours.h"

namespace lmf::win32 {

namespace {

// These are plain pixels that are not scaled by DPI. Measure and Draw both build on them, so they
// must change together: text starts at 24 + 8 = 32 and ends 20 short of the right edge.
// kItemHeight is a minimum, not a fixed height.
constexpr int kIconColumn = 24;
constexpr int kTextGap = 8;
constexpr int kArrowRoom = 20;
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 5;

// The painter's data for one menu item. Its address travels through the system as the item's
// dwItemData, so it must stay at one place in memory for as long as the menu exists.
struct PaintItem {
  std::string caption;
  bool separator = false;
  bool popup = false;
};

// Being called at all means the face exists, so the first call sets the flag and returns 0, which
// ends the enumeration.
int CALLBACK FoundFont(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FontInstalled(const wchar_t* face) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  WindowDc screen(nullptr);
  EnumFontFamiliesExW(screen.get(), &lf, FoundFont, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// The menu font at 9 points (height -12 at 96 dpi): the Song typeface where
// it is installed, else the system's own menu font.
HFONT CreateMenuFont() {
  static const wchar_t kSongTi[] = L"\u5B8B\u4F53";  // its Chinese name
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The face may be listed under its Chinese or its English name, so either counts as installed.
  // The Chinese name is requested in both cases.
  if (FontInstalled(kSongTi) || FontInstalled(L"SimSun")) {
    lstrcpynW(lf.lfFaceName, kSongTi, LF_FACESIZE);
  } else {
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof ncm;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) lf = ncm.lfMenuFont;
    // Set again because lfMenuFont has replaced the whole structure, height included. If the query
    // failed, lf still holds the values from above, with an empty face name.
    lf.lfHeight = -12;
  }
  return CreateFontIndirectW(&lf);
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  GdiObject brush(CreateSolidBrush(colour));
  FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
}

void DrawCheck(HDC dc, const RECT& column, COLORREF colour) {
  // The pen is declared before the selection, so it is destroyed after it: a pen must be out of
  // the DC before it is deleted. In a 24 x 20 column at the origin the centre is (12, 10) and the
  // tick runs (8, 10), (11, 13), (16, 7).
  GdiObject pen(CreatePen(PS_SOLID, 2, colour));
  Selected sel(dc, pen.get());
  const int cx = (column.left + column.right) / 2, cy = (column.top + column.bottom) / 2;
  POINT tick[] = {{cx - 4, cy}, {cx - 1, cy + 3}, {cx + 4, cy - 3}};
  Polyline(dc, tick, 3);
}

// The painter, active on the owner window while its menu is open.
struct Painter {
  HWND owner = nullptr;
  // The owner's own window procedure, which PaintingProc calls for whatever the painter does not
  // answer and Popup puts back at the end.
  WNDPROC previous = nullptr;
  GdiObject font;

  // Answers WM_MEASUREITEM. A caption 100 wide and 13 high gives 24 + 8 + 100 + 20 = 152 by 21,
  // since 13 + 8 exceeds the minimum of 20. A null item leaves the system's values alone.
  void Measure(MEASUREITEMSTRUCT& mis) const {
    const auto* item = reinterpret_cast<const PaintItem*>(mis.itemData);
    if (!item) return;
    if (item->separator) {
      mis.itemWidth = kIconColumn;
      mis.itemHeight = kSeparatorHeight;
      return;
    }
    SIZE size{};
    {
      // The text must be measured in the font Draw uses, otherwise captions could be cut off. The
      // inner block gives the DC back before the sizes are filled in.
      WindowDc dc(owner);
      Selected sel(dc.get(), font.get());
      GetTextExtentPoint32A(dc.get(), item->caption.c_str(), static_cast<int>(item->caption.size()), &size);
    }
    mis.itemWidth = static_cast<UINT>(kIconColumn + kTextGap + size.cx + kArrowRoom);
    mis.itemHeight = static_cast<UINT>(size.cy + 8 > kItemHeight ? size.cy + 8 : kItemHeight);
  }

  void Draw(const DRAWITEMSTRUCT& dis) const {
    const auto* item = reinterpret_cast<const PaintItem*>(dis.itemData);
    if (!item) return;
    HDC dc = dis.hDC;
    const RECT& r = dis.rcItem;
    // In high contrast every colour is the system's menu colour for its part;
    // otherwise the painter's own look stays as it is.
    HIGHCONTRASTA contrast{};
    contrast.cbSize = sizeof contrast;
    const bool highContrast = SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
                              (contrast.dwFlags & HCF_HIGHCONTRASTON);
    MenuSystemColours system;
    system.btnFace = GetSysColor(COLOR_BTNFACE);
    system.menu = GetSysColor(COLOR_MENU);
    system.menuText = GetSysColor(COLOR_MENUTEXT);
    system.highlight = GetSysColor(COLOR_HIGHLIGHT);
    system.highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    system.grayText = GetSysColor(COLOR_GRAYTEXT);
    system.inactiveCaption = GetSysColor(COLOR_INACTIVECAPTION);
    const MenuItemColours colours = MenuPaintColours(highContrast, system);
    Fill(dc, r, colours.face);
    if (item->separator) {
      // A line one pixel high, as the bottom edge of a rectangle is not painted. In an item 152
      // wide and 5 high it covers x 32 to 149 at y 2.
      RECT line{r.left + kIconColumn + kTextGap, (r.top + r.bottom) / 2, r.right - 2, (r.top + r.bottom) / 2 + 1};
      Fill(dc, line, colours.separator);
      return;
    }
    const bool disabled = (dis.itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
    // The system marks a disabled item as selected too when the pointer or the arrow keys reach
    // it; here it keeps its plain look.
    const bool selected = (dis.itemState & ODS_SELECTED) != 0 && !disabled;
    if (selected) {
      Fill(dc, r, colours.selectedFill);
      GdiObject frame(CreateSolidBrush(colours.selectedFill));
      FrameRect(dc, &r, static_cast<HBRUSH>(frame.get()));
    }
    RECT column{r.left, r.top, r.left + kIconColumn, r.bottom};
    if (dis.itemState & ODS_CHECKED) DrawCheck(dc, column, selected ? colours.selectedCheck : colours.check);
    RECT textRect{r.left + kIconColumn + kTextGap, r.top, r.right - kArrowRoom, r.bottom};
    Selected sel(dc, font.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, disabled ? colours.disabledText : selected ? colours.selectedText : colours.text);
    // Captions are shown as they are: a file name may hold an ampersand.
    DrawTextA(dc, item->caption.c_str(), static_cast<int>(item->caption.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  }
};

// Points to the Painter on Popup's stack while a menu is open and is null otherwise. It is how
// PaintingProc finds its data, and it is also Popup's guard against a second menu.
Painter* gPainter = nullptr;

LRESULT CALLBACK PaintingProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Painter* painter = gPainter;
  if (painter && wnd == painter->owner) {
    // CtlType is checked because the owner may also get these messages for owner-drawn controls;
    // those go on to its own procedure.
    if (msg == WM_MEASUREITEM && reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlType == ODT_MENU) {
      painter->Measure(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      return TRUE;
    }
    if (msg == WM_DRAWITEM && reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->CtlType == ODT_MENU) {
      painter->Draw(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    }
    return CallWindowProcA(painter->previous, wnd, msg, wParam, lParam);
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

// Builds one menu level and calls itself for each submenu. All levels put their PaintItems into
// the same vector; when it grows only the pointers move, so the addresses handed to the system
// stay good.
HMENU BuildMenu(const std::vector<MenuEntry>& entries, std::vector<std::unique_ptr<PaintItem>>& items) {
  HMENU menu = CreatePopupMenu();
  UINT pos = 0;
  for (const MenuEntry& e : entries) {
    auto item = std::make_unique<PaintItem>();
    item->caption = e.caption;
    item->separator = e.separator;
    item->popup = !e.submenu.empty();
    MENUITEMINFOA mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID | MIIM_STATE;
    mii.fType = MFT_OWNERDRAW | (e.separator ? MFT_SEPARATOR : 0);
    mii.dwItemData = reinterpret_cast<ULONG_PTR>(item.get());
    mii.wID = static_cast<UINT>(e.id);
    mii.fState = (e.checked ? MFS_CHECKED : 0) | (e.disabled ? MFS_DISABLED : 0);
    // The caption is also set as the item's string, although Draw takes its text from the
    // PaintItem. A separator gets none.
    if (!e.separator) {
      mii.fMask |= MIIM_STRING;
      mii.dwTypeData = const_cast<char*>(e.caption.c_str());
    }
    if (item->popup) {
      mii.fMask |= MIIM_SUBMENU;
      mii.hSubMenu = BuildMenu(e.submenu, items);
    }
    InsertMenuItemA(menu, pos++, TRUE, &mii);
    items.push_back(std::move(item));
  }
  return menu;
}

}  // namespace

int Win32Menus::Popup(WindowHandle owner, const std::vector<MenuEntry>& entries, int x, int y) {
  HWND wnd = reinterpret_cast<HWND>(owner);
  // A missing owner or a menu that is already open gives 0, the same answer as a menu closed
  // without a choice.
  if (!wnd || gPainter) return 0;
  // Declared before the menu, so the items are freed after it: the menu holds their addresses
  // until it is destroyed.
  std::vector<std::unique_ptr<PaintItem>> items;
  MenuOwner menu(BuildMenu(entries, items));  // its submenus go with it
  Painter painter;
  painter.owner = wnd;
  painter.font.reset(CreateMenuFont());
  painter.previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PaintingProc)));
  // Set only once the font and the previous procedure are in place, because from here on
  // PaintingProc uses both.
  gPainter = &painter;
  HostModalLoop modal;
  // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND. It gives 0
  // when nothing is chosen, so an entry that can be picked needs an id other than 0.
  const int chosen = static_cast<int>(
      TrackPopupMenuEx(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, x, y, wnd, nullptr));
  // Cleared before the function returns, as the Painter it points to goes out of scope with it.
  gPainter = nullptr;
  SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(painter.previous));
  // Lets the menu close properly when the user clicks elsewhere next time.
  PostMessageA(wnd, WM_NULL, 0, 0);
  return chosen;
}

}  // namespace lmf::win32
