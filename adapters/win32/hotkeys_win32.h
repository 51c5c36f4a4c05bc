// The system-wide hot keys on Win32.
#pragma once

#include <windows.h>

#include <string>

#include "adapters/win32/handles.h"
#include "platform/ports.h"

namespace lmf::win32 {

// System-wide hot keys on a hidden window of their own.
inline constexpr char kHotKeyWindowClass[] = "LumifoldHotKeys";

class Win32HotKeys : public HotKeys {
 public:
  Win32HotKeys();
  ~Win32HotKeys() override;
  Win32HotKeys(const Win32HotKeys&) = delete;
  Win32HotKeys& operator=(const Win32HotKeys&) = delete;
  int Register(int shortcut) override;
  void Unregister(int id) override;
  void SetEvents(HotKeyEvents* events) override { events_ = events; }
  std::string KeyName(int virtualKey) override;

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  WindowOwner wnd_;  // the system drops a window's hot keys with the window
  int next_ = 1;
  HotKeyEvents* events_ = nullptr;
};

}  // namespace lmf::win32
