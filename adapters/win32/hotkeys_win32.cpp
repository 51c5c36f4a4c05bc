// The hot-key manager: shortcut codes registered as system-wide hot keys.
#include "adapters/win32/hotkeys_win32.h"

#include "adapters/win32/window_procs.h"

namespace lmf::win32 {

namespace {

// Ids stay below the range the system keeps for shared libraries.
constexpr int kLastId = 0xBFFF;

UINT Modifiers(int code) {
  UINT mods = 0;
  if (code & kShortcutAlt) mods |= MOD_ALT;
  if (code & kShortcutCtrl) mods |= MOD_CONTROL;
  if (code & kShortcutShift) mods |= MOD_SHIFT;
  return mods;
}

int CodeOf(UINT mods, UINT vk) {
  int code = static_cast<int>(vk & 0xFF);
  if (mods & MOD_ALT) code |= kShortcutAlt;
  if (mods & MOD_CONTROL) code |= kShortcutCtrl;
  if (mods & MOD_SHIFT) code |= kShortcutShift;
  return code;
}

// Keys whose scan code is shared with the number pad tell themselves apart by
// the extended bit; without it the keyboard names the pad's key.
bool IsExtendedKey(int vk) {
  return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE ||
         vk == VK_NUMLOCK || vk == VK_LWIN || vk == VK_RWIN || vk == VK_APPS || vk == VK_SNAPSHOT;
}

}  // namespace

Win32HotKeys::Win32HotKeys() {
  wnd_.reset(CreateHiddenWindow(kHotKeyWindowClass, WndProc, this));
}

Win32HotKeys::~Win32HotKeys() { events_ = nullptr; }

int Win32HotKeys::Register(int shortcut) {
  if (!wnd_ || next_ > kLastId) return 0;
  const int id = next_;
  if (!RegisterHotKey(wnd_.get(), id, Modifiers(shortcut), static_cast<UINT>(shortcut & 0xFF))) return 0;
  ++next_;
  return id;
}

void Win32HotKeys::Unregister(int id) {
  if (wnd_ && id != 0) UnregisterHotKey(wnd_.get(), id);
}

std::string Win32HotKeys::KeyName(int virtualKey) {
  UINT scan = MapVirtualKeyA(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC);
  if (scan == 0) return std::string();
  LONG param = static_cast<LONG>(scan << 16);
  if (IsExtendedKey(virtualKey)) param |= 1L << 24;
  char name[128] = {};
  int n = GetKeyNameTextA(param, name, sizeof name);
  return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
}

LRESULT CALLBACK Win32HotKeys::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<Win32HotKeys>(wnd, msg, lParam);
  if (self && msg == WM_HOTKEY) {
    if (self->events_) {
      // The handlers report their own errors; nothing may leave a window procedure.
      try {
        self->events_->HKM_mainHotKeyPressed(CodeOf(LOWORD(lParam), HIWORD(lParam)), static_cast<int>(wParam));
      } catch (...) {
        TraceSwallowed("a hot key's handler");
      }
    }
    return 0;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

}  // namespace lmf::win32
