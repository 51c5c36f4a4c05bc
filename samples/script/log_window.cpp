/*
 * Keeps one top-level window filled by a read-only edit control. Show creates both when no window
 * exists, then lets Update replace the whole text and scroll to its end. WndProc reaches its
 * object through a pointer stored in the window, and clears the handles on destruction, so wnd_
 * tells whether the window exists however it was closed.
 */
#include "log_window.h"

#include "photo.h"

namespace sample {
namespace {

const wchar_t kLogClass[] = L"LmfScriptLog";

}  // namespace

void LogWindow::Show(const std::wstring& title, const std::wstring& text) {
  if (!wnd_) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = g_module;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kLogClass;
    RegisterClassW(&wc);  // once per DLL; later calls fail harmlessly
    // `this` reaches WndProc during this call, before wnd_ is set. The title is used only here: a
    // later Show keeps the caption of an open window.
    wnd_ = CreateWindowExW(0, kLogClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 560, 360,
                           nullptr, nullptr, g_module, this);
    if (!wnd_) return;
    edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                            0, 0, 0, 0, wnd_, nullptr, g_module, nullptr);
    // 0 asks for the largest limit the control allows, not for an empty text.
    SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
    LOGFONTW lf{};
    lf.lfHeight = -13;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    wcscpy_s(lf.lfFaceName, L"Consolas");
    font_ = CreateFontIndirectW(&lf);
    if (font_) SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    RECT r;
    GetClientRect(wnd_, &r);
    // A client area starts at 0, 0, so right and bottom are its width and height.
    MoveWindow(edit_, 0, 0, r.right, r.bottom, FALSE);
    ShowWindow(wnd_, SW_SHOWNORMAL);
  }
  Update(text);
  SetForegroundWindow(wnd_);
  SetFocus(edit_);
}

void LogWindow::Update(const std::wstring& text) {
  if (!edit_) return;
  SetWindowTextW(edit_, text.c_str());
  int end = GetWindowTextLengthW(edit_);
  // Equal start and end put the caret behind the last character and select nothing, giving
  // EM_SCROLLCARET its target.
  SendMessageW(edit_, EM_SETSEL, end, end);
  SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

void LogWindow::Close() {
  if (wnd_) DestroyWindow(wnd_);  // WM_NCDESTROY clears wnd_ and edit_
  // Deleted after the window, since the edit control draws with this font but does not own it.
  if (font_) {
    DeleteObject(font_);
    font_ = nullptr;
  }
}

LRESULT CALLBACK LogWindow::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    // Stored at WM_NCCREATE so that later messages find the object; any message before it takes
    // the default path below.
    auto* self = static_cast<LogWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<LogWindow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(wnd, msg, wParam, lParam);
  switch (msg) {
    case WM_SIZE:
      // The size can arrive while the window is being created, before there is an edit control.
      if (self->edit_) MoveWindow(self->edit_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    // The frame passes the focus on, so that keys such as Ctrl+C reach the text.
    case WM_SETFOCUS:
      if (self->edit_) SetFocus(self->edit_);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
      self->wnd_ = nullptr;
      self->edit_ = nullptr;
      return DefWindowProcW(wnd, msg, wParam, lParam);
    default:
      return DefWindowProcW(wnd, msg, wParam, lParam);
  }
}

}  // namespace sample
