// The new-theme dialog's window (class TfrmNewTheme). Its behaviour is the
// form's (themes/UntNewTheme); this file only draws it and passes the events on.
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "adapters/win32/dpi.h"
#include "adapters/win32/file_dialogs_win32.h"
#include "adapters/win32/gdi.h"
#include "adapters/win32/system_text.h"
#include "adapters/win32/window_procs.h"
#include "adapters/win32/windows_win32.h"

#include <commctrl.h>

namespace lmf::win32 {

namespace {

constexpr char kClassName[] = "TfrmNewTheme";
constexpr int kIdName = 101, kIdAuthor = 102, kIdSave = 103, kIdCancel = 104;

std::string WindowText(HWND wnd) {
  int n = GetWindowTextLengthA(wnd);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(wnd, &text[0], n + 1);
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  return text;
}

// Disables every enabled top-level window of this thread but `keep`; returns
// them, to be enabled again.
struct ThreadWindowWalk {
  HWND keep;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectEnabled(HWND wnd, LPARAM param) {
  auto* walk = reinterpret_cast<ThreadWindowWalk*>(param);
  if (wnd != walk->keep && IsWindowEnabled(wnd)) walk->windows.push_back(wnd);
  return TRUE;
}

std::vector<HWND> DisableThreadWindows(HWND keep) {
  ThreadWindowWalk walk{keep, {}};
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&walk));
  for (HWND wnd : walk.windows) EnableWindow(wnd, FALSE);
  return walk.windows;
}

class NewThemeWindow : public NewThemeView {
 public:
  explicit NewThemeWindow(NewThemeForm& form) : form_(form) {}

  int Run(HWND owner);

  std::string NameText() override { return WindowText(name_); }
  std::string AuthorText() override { return WindowText(author_); }
  void SetAuthorText(const std::string& text) override { SetWindowTextA(author_, text.c_str()); }
  void FocusName() override {
    if (!IsWindowEnabled(name_)) return;
    SetFocus(name_);
    SendMessageA(name_, EM_SETSEL, 0, -1);
  }
  void SetModalResult(int result) override { result_ = result; }
  int ShowBox(const std::string& utf8Text, const std::string& caption, unsigned flags) override {
    // The texts may hold characters outside the ANSI code page.
    HostModalLoop modal;
    return MessageBoxW(wnd_.get(), Widen(utf8Text, CP_UTF8).c_str(), Widen(caption, CP_ACP).c_str(), flags);
  }

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK FlatButtonProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);
  void Create(HWND owner);
  HWND Child(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
             DWORD exStyle = 0);
  int Scale(int v) const { return MulDiv(v, dpi_, 96); }

  NewThemeForm& form_;
  WindowOwner wnd_;
  HWND name_ = nullptr, author_ = nullptr;  // children: they go with the dialog
  GdiObject font_;
  int dpi_ = 96;
  int result_ = 0;
};

HWND NewThemeWindow::Child(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
                           DWORD exStyle) {
  HWND child = CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, Scale(x), Scale(y), Scale(w), Scale(h),
                               wnd_.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                               nullptr);
  SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  return child;
}

void NewThemeWindow::Create(HWND owner) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);

  dpi_ = DpiOf(owner);
  font_.reset(CreateFontA(-MulDiv(8, dpi_, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma"));

  // A tool window with only the close box, its client area 265 x 147, in the
  // middle of the desktop.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME;
  RECT r{0, 0, Scale(265), Scale(147)};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  wnd_.reset(CreateWindowExA(exStyle, kClassName, "New Theme", style, work.left + (work.right - work.left - w) / 2,
                         work.top + (work.bottom - work.top - h) / 2, w, h, owner, nullptr, wc.hInstance, this));
  if (!wnd_.get()) return;
  SendMessageA(wnd_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

  // The frame's children sit at the frame's origin (8, 8) plus their own place.
  // Each label lies right before its edit box, in the Tab order and the
  // z-order: the system's accessible object names an edit box by the label
  // before it (its window text is its content). Tab goes between the two
  // edit boxes; the buttons take no focus, Enter and Esc reach them.
  Child("BUTTON", "", BS_GROUPBOX, 8, 8, 249, 92, 0);
  Child("STATIC", "Theme name", SS_LEFTNOWORDWRAP, 8 + 16, 8 + 24, 68, 13, 0);
  name_ = Child("EDIT", "New Theme", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 8 + 84, 8 + 20, 152, 21, kIdName,
                WS_EX_CLIENTEDGE);
  Child("STATIC", "Author", SS_LEFTNOWORDWRAP, 8 + 16, 8 + 60, 68, 13, 0);
  author_ = Child("EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, 8 + 84, 8 + 56, 152, 21, kIdAuthor, WS_EX_CLIENTEDGE);
  for (HWND button : {Child("BUTTON", "Save", BS_PUSHBUTTON | BS_FLAT, 106, 115, 75, 25, kIdSave),
                      Child("BUTTON", "Cancel", BS_PUSHBUTTON | BS_FLAT, 182, 115, 75, 25, kIdCancel)})
    SetWindowSubclass(button, FlatButtonProc, 0, 0);
}

int NewThemeWindow::Run(HWND owner) {
  Create(owner);
  if (!wnd_.get()) return 2;
  form_.FormCreate(*this);
  // Modal, as a modal form is: every other window of this thread that takes
  // input (the options window, the photos' own windows) is disabled while the
  // dialog runs, and the thread goes on handling every window's messages.
  std::vector<HWND> disabled = DisableThreadWindows(wnd_.get());
  ShowWindow(wnd_.get(), SW_SHOW);
  form_.FormShow(*this);
  ShowFocusCues(wnd_.get());
  MSG msg;
  bool quit = false;
  while (!result_) {
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
      quit = true;
      break;
    }
    const bool ours = msg.hwnd == wnd_.get() || IsChild(wnd_.get(), msg.hwnd);
    if (ours && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)) ShowFocusCues(wnd_.get());
    // Key preview: the form sees Enter and Esc before the control with the
    // focus, which still gets them afterwards.
    if (ours && msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
      form_.FormKeyDown(*this, static_cast<int>(msg.wParam));
      if (result_) break;
    }
    if (!IsDialogMessageA(wnd_.get(), &msg)) {
      TranslateMessage(&msg);
      DispatchMark dispatching(msg);
      DispatchMessageA(&msg);
    }
  }
  // Enabled again before the dialog goes, so the activation returns to them.
  for (HWND wnd : disabled)
    if (IsWindow(wnd)) EnableWindow(wnd, TRUE);
  wnd_.reset();
  if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
  return result_ ? result_ : 2;
}

LRESULT CALLBACK NewThemeWindow::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<NewThemeWindow>(wnd, msg, lParam);
  if (!self) return DefWindowProcA(wnd, msg, wParam, lParam);
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kIdSave) self->form_.bt_OKClick(*self);
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kIdCancel) self->form_.bt_cancelClick(*self);
      return 0;
    case WM_CLOSE:
      self->result_ = 2;
      return 0;
    case WM_CTLCOLORSTATIC:
      // Labels and the frame on the window's own face colour.
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
      return DefWindowProcA(wnd, msg, wParam, lParam);
  }
}

// The buttons never take the focus: a click is tracked here instead of by the
// button, which would focus itself on the press.
LRESULT CALLBACK NewThemeWindow::FlatButtonProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetCapture(wnd);
      SendMessageA(wnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != wnd) return 0;
      ReleaseCapture();
      SendMessageA(wnd, BM_SETSTATE, FALSE, 0);
      POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      RECT r;
      GetClientRect(wnd, &r);
      if (PtInRect(&r, pt))
        SendMessageA(GetParent(wnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), BN_CLICKED),
                     reinterpret_cast<LPARAM>(wnd));
      return 0;
    }
    case WM_SETFOCUS:
      if (wParam) SetFocus(reinterpret_cast<HWND>(wParam));
      return 0;
    default:
      return DefSubclassProc(wnd, msg, wParam, lParam);
  }
}

}  // namespace

int Win32Dialogs::ShowNewTheme(NewThemeForm& form) {
  NewThemeWindow window(form);
  return window.Run(reinterpret_cast<HWND>(app_.AppWindowHandle));
}

}  // namespace lmf::win32
