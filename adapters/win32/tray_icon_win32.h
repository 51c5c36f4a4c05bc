// The tray icon on Win32.
#pragma once

#include <windows.h>

#include <string>

#include "adapters/win32/handles.h"
#include "platform/ports.h"

namespace lmf::win32 {

// The notification-area icon. Its hidden window gets the shell's
// callback message kTrayCallbackMessage (lParam the mouse message).
inline constexpr char kTrayWindowClass[] = "LumifoldTrayIcon";
inline constexpr UINT kTrayCallbackMessage = WM_APP + 1;
inline constexpr UINT kTrayIconId = 1;
inline constexpr int kBuiltInIconResource = 1;

class Win32TrayIcon : public TrayIcon {
 public:
  Win32TrayIcon();
  // Never leaves a ghost icon behind.
  ~Win32TrayIcon() override;
  Win32TrayIcon(const Win32TrayIcon&) = delete;
  Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;
  void SetHint(const std::string& hint) override;
  void SetVisible(bool visible) override;
  bool Visible() const override { return visible_; }
  bool LoadIconFile(const std::string& path) override;
  void SetEvents(TrayEvents* events) override { events_ = events; }

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnCallback(LPARAM mouseMessage);
  bool Notify(DWORD action);
  HICON CurrentIcon() const { return custom_ ? custom_.get() : builtIn_; }

  WindowOwner wnd_;
  HICON builtIn_ = nullptr;  // a shared resource icon: the system owns it
  IconOwner custom_;         // ours, destroyed when replaced
  std::string hint_;
  bool visible_ = false;
  bool added_ = false;
  bool afterDoubleClick_ = false;
  TrayEvents* events_ = nullptr;
};

}  // namespace lmf::win32
