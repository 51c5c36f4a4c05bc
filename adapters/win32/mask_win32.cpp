// The show case's window: a black layered popup of class TfrmMask.
#include "adapters/win32/mask_win32.h"

#include "adapters/win32/window_procs.h"

namespace lmf::win32 {

namespace {

// Posted to a closed overlay: it is destroyed once the message that closed it
// is done.
constexpr UINT kReleaseMessage = WM_APP + 2;

MouseButton ButtonOf(UINT msg) {
  switch (msg) {
    case WM_RBUTTONDOWN: return MouseButton::Right;
    case WM_MBUTTONDOWN: return MouseButton::Middle;
    case WM_XBUTTONDOWN: return MouseButton::Side;
    default: return MouseButton::Left;
  }
}

}  // namespace

Win32Overlay::~Win32Overlay() {
  // Each window goes while its owner no longer names it, so its
  // WM_NCDESTROY finds nothing of ours to let go.
  for (auto& entry : closing_) entry.first.reset();
  wnd_.reset();
}

bool Win32Overlay::Create(std::unique_ptr<OverlayEvents> events) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kMaskWindowClass;
  RegisterClassA(&wc);
  events_ = std::move(events);
  // Owned by the application's window: no taskbar button of its own.
  HWND wnd = CreateWindowExA(WS_EX_LAYERED, kMaskWindowClass, kMaskAccessibleName, WS_POPUP, 0, 0, 0, 0,
                             reinterpret_cast<HWND>(app_.AppWindowHandle), nullptr, instance, this);
  if (!wnd) {
    wnd_.release();
    events_.reset();
    return false;
  }
  return true;
}

void Win32Overlay::SetAlpha(int alpha) {
  if (wnd_) SetLayeredWindowAttributes(wnd_.get(), 0, static_cast<BYTE>(alpha & 0xFF), LWA_ALPHA);
}

void Win32Overlay::SetBounds(int left, int top, int width, int height) {
  if (wnd_) SetWindowPos(wnd_.get(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Overlay::Show() {
  if (!wnd_) return;
  ShowWindow(wnd_.get(), SW_SHOW);
  SetWindowPos(wnd_.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void Win32Overlay::Focus() {
  if (!wnd_) return;
  SetForegroundWindow(wnd_.get());
  SetFocus(wnd_.get());
}

void Win32Overlay::Close() {
  if (!wnd_) return;
  HWND wnd = wnd_.get();
  ShowWindow(wnd, SW_HIDE);
  closing_.emplace_back(std::move(wnd_), std::move(events_));
  OverlayEvents* events = closing_.back().second.get();
  PostMessageA(wnd, kReleaseMessage, 0, 0);
  events->FormClose();
}

LRESULT CALLBACK Win32Overlay::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<Win32Overlay>(wnd, msg, lParam);
  if (!self) return DefWindowProcA(wnd, msg, wParam, lParam);
  // The handlers report their own errors; nothing may leave a window procedure.
  try {
    return self->Handle(wnd, msg, wParam, lParam);
  } catch (...) {
    TraceSwallowed("the show case's window");
    return 0;
  }
}

LRESULT Win32Overlay::Handle(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      wnd_.reset(wnd);
      break;
    case WM_CREATE:
      if (events_) events_->FormCreate();
      return 0;
    case WM_GETMINMAXINFO: {
      // The overlay's size is fixed, not bound to the screen's.
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMaxTrackSize.x = info->ptMaxTrackSize.x > 4000 ? info->ptMaxTrackSize.x : 4000;
      info->ptMaxTrackSize.y = info->ptMaxTrackSize.y > 4000 ? info->ptMaxTrackSize.y : 4000;
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      if (wnd == wnd_.get() && events_) events_->FormMouseDown(ButtonOf(msg));
      return msg == WM_XBUTTONDOWN ? TRUE : 0;
    case WM_KEYDOWN:
      if (wnd == wnd_.get() && events_) events_->FormKeyDown(static_cast<int>(wParam));
      return 0;
    case WM_CLOSE:
      // Only a click or Esc ends the show case, so every photo is told.
      return 0;
    case kReleaseMessage:
      for (auto it = closing_.begin(); it != closing_.end(); ++it) {
        if (it->first.get() == wnd) {
          it->first.reset();
          closing_.erase(it);
          break;
        }
      }
      return 0;
    case WM_NCDESTROY:
      // Destroyed by someone else (the system, at the end): let go of it.
      if (wnd == wnd_.get()) {
        wnd_.release();
        events_.reset();
      }
      for (auto it = closing_.begin(); it != closing_.end(); ++it) {
        if (it->first.get() == wnd) {
          it->first.release();
          closing_.erase(it);
          break;
        }
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

}  // namespace lmf::win32
