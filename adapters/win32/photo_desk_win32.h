// The photo desk's Win32 side: the monitors, the photos' windows, the window
// in front, and the events the desk reacts to. Foreground changes and the
// photos' moves come from out-of-context event hooks (no hook runs inside
// another program, and no per-message hook runs at all); display changes
// come from the main window's broadcasts and are taken once they have
// settled, since Windows moves windows itself meanwhile.
#pragma once

#include <windows.h>

#include "desktop/desk_port.h"

namespace lmf {
class PhotoDesk;
}

namespace lmf::win32 {

// How long the displays must be quiet before the photos are arranged.
inline constexpr UINT kDisplaySettleMs = 2000;
// How long a photo's window must be still before its place is recorded.
inline constexpr UINT kMoveSettleMs = 600;
// How long the window in front must be still before it is judged again.
inline constexpr UINT kFrontSettleMs = 150;
// How often the watch looks at the window in front and the photos' places
// itself, for what no event reports (Wine sends no window events at all, and
// a program may change its size without one).
inline constexpr UINT kWatchMs = 500;

class Win32Desk : public DeskWindows {
 public:
  explicit Win32Desk(PhotoDesk& desk);
  ~Win32Desk() override;
  Win32Desk(const Win32Desk&) = delete;
  Win32Desk& operator=(const Win32Desk&) = delete;

  // A display change, a work-area change, a DPI change or a device arrival
  // or removal: the arrangement waits until they stop.
  static void DisplaysChanging();

  std::vector<Monitor> Monitors() override;
  bool WindowRect(WindowHandle wnd, ScreenRect& rect) override;
  bool IsVisible(WindowHandle wnd) override;
  void Place(WindowHandle wnd, const ScreenRect& rect) override;
  void SetLevel(WindowHandle wnd, PositionMode mode) override;
  void RaiseNormal(WindowHandle wnd) override;
  void SetHidden(WindowHandle wnd, bool hidden) override;
  std::vector<TreeWindow> ShellTree() override;
  FrontWindow Front(WindowHandle wnd) override;
  ShellState UserState() override;

 private:
  static void CALLBACK OnEvent(HWINEVENTHOOK hook, DWORD event, HWND wnd, LONG object, LONG child, DWORD thread,
                               DWORD time);
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);
  void Restart(UINT_PTR& timer, UINT ms);
  void WatchFront(HWND front);
  // The watch's look: a new window in front, or one of another size, is
  // judged; a photo's window at another place starts the wait for rest.
  void Look();

  PhotoDesk& desk_;
  HWINEVENTHOOK foregroundHook_ = nullptr, ownMovesHook_ = nullptr, frontMovesHook_ = nullptr;
  HWND front_ = nullptr;
  RECT frontRect_{};
  std::vector<std::pair<HWND, RECT>> photoRects_;
  UINT_PTR displayTimer_ = 0, moveTimer_ = 0, frontTimer_ = 0, watchTimer_ = 0;
};

}  // namespace lmf::win32
