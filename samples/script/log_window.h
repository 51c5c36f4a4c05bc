// "Script log...": a window with what the script printed and the errors
// that ended it, newest last, in a read-only text box the user can select
// and copy from (Ctrl+A, Ctrl+C, or its context menu).
#pragma once

#include <windows.h>

#include <string>

namespace sample {

class LogWindow {
 public:
  LogWindow() = default;
  ~LogWindow() { Close(); }
  LogWindow(const LogWindow&) = delete;
  LogWindow& operator=(const LogWindow&) = delete;

  // Opens the window, or brings it to the front, showing `text`.
  void Show(const std::wstring& title, const std::wstring& text);
  // Shows `text` if the window is open, scrolled to its end.
  void Update(const std::wstring& text);
  bool Open() const { return wnd_ != nullptr; }
  void Close();

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND wnd_ = nullptr;
  HWND edit_ = nullptr;
  HFONT font_ = nullptr;
};

}  // namespace sample
