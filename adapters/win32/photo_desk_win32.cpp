#include "adapters/win32/photo_desk_win32.h"

#include <shellapi.h>

#include "adapters/win32/dpi.h"
#include "desktop/photo_desk.h"

namespace lmf::win32 {

namespace {

// One desk per process: the hooks and timers find it here.
Win32Desk* g_desk = nullptr;

HWND H(WindowHandle wnd) { return reinterpret_cast<HWND>(wnd); }
WindowHandle W(HWND wnd) { return reinterpret_cast<WindowHandle>(wnd); }

ScreenRect FromRect(const RECT& r) { return ScreenRect{r.left, r.top, r.right, r.bottom}; }

std::string ClassOf(HWND wnd) {
  char name[256] = "";
  GetClassNameA(wnd, name, sizeof name);
  return name;
}

int MonitorDpi(HMONITOR monitor) {
  // Per monitor where the system tells it (8.1 and later), else the system's.
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto getDpi = [] {
    HMODULE shcore = LoadLibraryA("shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT x = 0, y = 0;
  if (getDpi && SUCCEEDED(getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0) return static_cast<int>(x);
  return DpiOf(nullptr);
}

// SetWindowPos flags for a change of level only: nothing moves, nothing is
// activated, and the owner keeps its place.
constexpr UINT kLevelOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(monitor, &info))
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
        Monitor{FromRect(info.rcMonitor), FromRect(info.rcWork), MonitorDpi(monitor)});
  return TRUE;
}

std::string ProgramOf(HWND wnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return {};
  char path[MAX_PATH * 2] = "";
  DWORD size = sizeof path;
  if (!QueryFullProcessImageNameA(process, 0, path, &size)) path[0] = '\0';
  CloseHandle(process);
  return path;
}

}  // namespace

Win32Desk::Win32Desk(PhotoDesk& desk) : desk_(desk) {
  g_desk = this;
  desk_.SetWindows(this);
  // Out of context: the events are posted to this thread and handled by its
  // message loop, between messages, never inside another program.
  foregroundHook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, OnEvent, 0, 0,
                                    WINEVENT_OUTOFCONTEXT);
  ownMovesHook_ = SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, nullptr, OnEvent,
                                  GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  watchTimer_ = SetTimer(nullptr, 0, kWatchMs, OnTimer);
}

Win32Desk::~Win32Desk() {
  for (HWINEVENTHOOK hook : {foregroundHook_, ownMovesHook_, frontMovesHook_})
    if (hook) UnhookWinEvent(hook);
  for (UINT_PTR timer : {displayTimer_, moveTimer_, frontTimer_, watchTimer_})
    if (timer) KillTimer(nullptr, timer);
  desk_.SetWindows(nullptr);
  g_desk = nullptr;
}

void Win32Desk::DisplaysChanging() {
  if (!g_desk) return;
  g_desk->Restart(g_desk->displayTimer_, kDisplaySettleMs);
  // Windows moves the photos itself meanwhile: those moves are not the user's.
  if (g_desk->moveTimer_) {
    KillTimer(nullptr, g_desk->moveTimer_);
    g_desk->moveTimer_ = 0;
  }
}

void Win32Desk::Restart(UINT_PTR& timer, UINT ms) {
  if (timer) KillTimer(nullptr, timer);
  timer = SetTimer(nullptr, 0, ms, OnTimer);
}

void CALLBACK Win32Desk::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  Win32Desk* self = g_desk;
  if (!self || id != self->watchTimer_) KillTimer(nullptr, id);
  if (!self) return;
  // Nothing may escape into the system's timer dispatch.
  try {
    if (id == self->watchTimer_) {
      self->Look();
    } else if (id == self->displayTimer_) {
      self->displayTimer_ = 0;
      self->desk_.DisplaysSettled();
    } else if (id == self->moveTimer_) {
      self->moveTimer_ = 0;
      self->desk_.PhotoMoved();
    } else if (id == self->frontTimer_) {
      self->frontTimer_ = 0;
      GetWindowRect(self->front_, &self->frontRect_);
      self->desk_.ForegroundChanged(W(self->front_));
    }
  } catch (...) {
    OutputDebugStringA("Lumifold: a photo desk event failed and was passed over\n");
  }
}

void CALLBACK Win32Desk::OnEvent(HWINEVENTHOOK hook, DWORD event, HWND wnd, LONG object, LONG child, DWORD, DWORD) {
  Win32Desk* self = g_desk;
  if (!self || object != OBJID_WINDOW || child != CHILDID_SELF || !wnd) return;
  try {
    if (event == EVENT_SYSTEM_FOREGROUND) {
      self->WatchFront(wnd);
      GetWindowRect(wnd, &self->frontRect_);
      self->desk_.ForegroundChanged(W(wnd));
    } else if (hook == self->ownMovesHook_) {
      // A photo's window moved: its place is recorded once it is still,
      // unless the displays are changing under it.
      if (!self->displayTimer_ && self->desk_.IsPhotoWindow(W(wnd))) self->Restart(self->moveTimer_, kMoveSettleMs);
    } else if (hook == self->frontMovesHook_ && wnd == self->front_) {
      // The program in front changed its size (a game going full screen).
      self->Restart(self->frontTimer_, kFrontSettleMs);
    }
  } catch (...) {
    OutputDebugStringA("Lumifold: a photo desk event failed and was passed over\n");
  }
}

void Win32Desk::WatchFront(HWND front) {
  front_ = front;
  if (frontMovesHook_) UnhookWinEvent(frontMovesHook_);
  frontMovesHook_ = nullptr;
  DWORD pid = 0;
  GetWindowThreadProcessId(front, &pid);
  // Only the one program in front, and never this one (its moves are
  // watched already).
  if (pid && pid != GetCurrentProcessId())
    frontMovesHook_ = SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, nullptr, OnEvent, pid,
                                      0, WINEVENT_OUTOFCONTEXT);
}

void Win32Desk::Look() {
  HWND front = GetForegroundWindow();
  RECT rect{};
  if (front) GetWindowRect(front, &rect);
  if (front != front_) {
    WatchFront(front);
    frontRect_ = rect;
    desk_.ForegroundChanged(W(front));
  } else if (front && !EqualRect(&rect, &frontRect_)) {
    frontRect_ = rect;
    desk_.ForegroundChanged(W(front));
  }
  // The photos' places, compared with the last look.
  std::vector<std::pair<HWND, RECT>> now;
  bool moved = false;
  for (WindowHandle w : desk_.PhotoWindows()) {
    RECT r{};
    if (!GetWindowRect(H(w), &r)) continue;
    now.emplace_back(H(w), r);
    // A photo seen for the first time counts as moved: where it stands once
    // it is at rest is recorded.
    bool known = false;
    for (const auto& [seen, seenRect] : photoRects_) {
      if (seen != H(w)) continue;
      known = true;
      if (!EqualRect(&seenRect, &r)) moved = true;
    }
    if (!known) moved = true;
  }
  photoRects_ = std::move(now);
  if (moved && !displayTimer_) Restart(moveTimer_, kMoveSettleMs);
}

std::vector<Monitor> Win32Desk::Monitors() {
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

bool Win32Desk::WindowRect(WindowHandle wnd, ScreenRect& rect) {
  RECT r{};
  if (!IsWindow(H(wnd)) || !GetWindowRect(H(wnd), &r)) return false;
  rect = FromRect(r);
  return true;
}

bool Win32Desk::IsVisible(WindowHandle wnd) { return IsWindowVisible(H(wnd)) != FALSE; }

void Win32Desk::Place(WindowHandle wnd, const ScreenRect& rect) {
  SetWindowPos(H(wnd), nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void Win32Desk::SetLevel(WindowHandle wnd, PositionMode mode) {
  HWND w = H(wnd);
  const bool topmost = (GetWindowLongPtrA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  switch (mode) {
    case PositionMode::AlwaysOnTop:
      SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, kLevelOnly);
      break;
    case PositionMode::OnDesktop:
      if (topmost) SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0, kLevelOnly);
      SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, kLevelOnly);
      break;
    case PositionMode::AsWidgetSets:
      if (topmost) SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0, kLevelOnly);
      break;
  }
}

void Win32Desk::RaiseNormal(WindowHandle wnd) { SetWindowPos(H(wnd), HWND_TOP, 0, 0, 0, 0, kLevelOnly); }

void Win32Desk::SetHidden(WindowHandle wnd, bool hidden) { ShowWindow(H(wnd), hidden ? SW_HIDE : SW_SHOWNA); }

std::vector<TreeWindow> Win32Desk::ShellTree() {
  std::vector<TreeWindow> tree;
  auto add = [&tree](HWND wnd, HWND parent) {
    RECT r{};
    GetWindowRect(wnd, &r);
    tree.push_back(TreeWindow{W(wnd), W(parent), ClassOf(wnd), IsWindowVisible(wnd) != FALSE, FromRect(r)});
  };
  for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT)) add(top, nullptr);
  // The children of the desktop's own windows: where the icons live.
  const size_t topLevel = tree.size();
  for (size_t i = 0; i < topLevel; ++i) {
    const std::string& name = tree[i].className;
    if (name != kProgmanClass && name != kWorkerWClass) continue;
    HWND parent = H(tree[i].handle);
    for (HWND child = FindWindowExA(parent, nullptr, nullptr, nullptr); child;
         child = FindWindowExA(parent, child, nullptr, nullptr))
      add(child, parent);
  }
  return tree;
}

FrontWindow Win32Desk::Front(WindowHandle wnd) {
  FrontWindow front;
  HWND w = GetAncestor(H(wnd), GA_ROOT);
  if (!w) return front;
  RECT r{};
  GetWindowRect(w, &r);
  const LONG_PTR style = GetWindowLongPtrA(w, GWL_STYLE);
  front.className = ClassOf(w);
  front.rect = FromRect(r);
  front.visible = IsWindowVisible(w) != FALSE;
  front.minimised = IsIconic(w) != FALSE;
  front.maximised = IsZoomed(w) != FALSE;
  front.titleBar = (style & WS_CAPTION) == WS_CAPTION;
  front.exePath = ProgramOf(w);
  return front;
}

ShellState Win32Desk::UserState() {
  QUERY_USER_NOTIFICATION_STATE state{};
  if (FAILED(SHQueryUserNotificationState(&state))) return ShellState::Unknown;
  // A full-screen program or a Direct3D game; presentation mode is the
  // user's setting for every window and says nothing of this one.
  if (state == QUNS_BUSY || state == QUNS_RUNNING_D3D_FULL_SCREEN) return ShellState::FullScreen;
  if (state == QUNS_ACCEPTS_NOTIFICATIONS) return ShellState::Normal;
  return ShellState::Unknown;
}

}  // namespace lmf::win32
