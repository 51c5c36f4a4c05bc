// The notification-area icon (Shell_NotifyIconA) and its mouse events.
#include "adapters/win32/tray_icon_win32.h"

#include <shellapi.h>

#include <cstring>
#include <utility>

#include "adapters/win32/window_procs.h"

namespace lmf::win32 {

namespace {

// Keeps one icon in the notification area and turns the shell's mouse messages into calls on the
// events object. The hint, icon and visibility setters store their state first, then go through
// Notify, which rebuilds the full shell record from it. While added_ is false, changes are only
// stored and show up with the next add. Mouse input comes back through the hidden window: WndProc
// picks out the callback message and OnCallback dispatches it.
HICON LoadSmallIcon(HINSTANCE instance, const char* name, UINT flags) {
  return static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                       GetSystemMetrics(SM_CYSMICON), flags));
}

}  // namespace

Win32TrayIcon::Win32TrayIcon() {
  wnd_.reset(CreateHiddenWindow(kTrayWindowClass, WndProc, this));
  builtIn_ = LoadSmallIcon(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kBuiltInIconResource), LR_SHARED);
}

Win32TrayIcon::~Win32TrayIcon() {
  // Cleared first, so a callback arriving during teardown reaches no handler. The icon is deleted
  // while wnd_, destroyed after this body, still exists.
  events_ = nullptr;
  if (added_) Notify(NIM_DELETE);
}

bool Win32TrayIcon::Notify(DWORD action) {
  NOTIFYICONDATAA nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = wnd_.get();
  nid.uID = kTrayIconId;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = kTrayCallbackMessage;
  nid.hIcon = CurrentIcon();
  // The record starts zeroed and the last byte is never written, so an overlong hint is cut but
  // stays terminated.
  std::strncpy(nid.szTip, hint_.c_str(), sizeof nid.szTip - 1);
  return Shell_NotifyIconA(action, &nid) != FALSE;
}

void Win32TrayIcon::SetHint(const std::string& hint) {
  hint_ = hint;
  if (added_) Notify(NIM_MODIFY);
}

void Win32TrayIcon::SetVisible(bool visible) {
  visible_ = visible;
  if (visible && !added_) {
    // If the shell refuses, added_ stays false and the next SetVisible(true) tries again, though
    // Visible() already returns true.
    added_ = Notify(NIM_ADD);
  } else if (!visible && added_) {
    Notify(NIM_DELETE);
    added_ = false;
  }
}

bool Win32TrayIcon::LoadIconFile(const std::string& path) {
  IconOwner icon(LoadSmallIcon(nullptr, path.c_str(), LR_LOADFROMFILE));
  // A failed load leaves the current icon in place.
  if (!icon) return false;
  custom_ = std::move(icon);
  if (added_) Notify(NIM_MODIFY);
  return true;
}

void Win32TrayIcon::OnCallback(LPARAM mouseMessage) {
  if (!events_) return;
  switch (mouseMessage) {
    case WM_LBUTTONUP:
      // The button-up that ends a double click is no click of its own.
      if (afterDoubleClick_) {
        afterDoubleClick_ = false;
      } else {
        events_->coolty1Click();
      }
      break;
    case WM_LBUTTONDBLCLK:
      // Set before the handler runs, so a button-up dispatched inside it is already swallowed.
      // Down, up, double click, up gives one click and one double click.
      afterDoubleClick_ = true;
      events_->coolty1DblClick();
      break;
    case WM_LBUTTONDOWN:
      events_->coolty1MouseDown(MouseButton::Left);
      break;
    case WM_RBUTTONDOWN:
      events_->coolty1MouseDown(MouseButton::Right);
      break;
    case WM_MBUTTONDOWN:
      events_->coolty1MouseDown(MouseButton::Middle);
      break;
    default:
      break;
  }
}

LRESULT CALLBACK Win32TrayIcon::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<Win32TrayIcon>(wnd, msg, lParam);
  if (self && msg == kTrayCallbackMessage && wParam == kTrayIconId) {
    // The handlers report their own errors; nothing may leave a window procedure.
    try {
      self->OnCallback(lParam);
    } catch (...) {
      TraceSwallowed("the tray icon's event");
    }
    return 0;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

}  // namespace lmf::win32
