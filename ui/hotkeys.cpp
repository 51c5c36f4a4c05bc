#include "ui/hotkeys.h"
#include "startup/host.h"

#include "ui/UntMask.h"
#include "ui/options_window.h"

namespace lmf {

namespace {

// A cleared hot-key box gives a code without a key; there is nothing to
// register then, and the system would take the bare modifiers as some key.
int RegisterCode(HotKeys& keys, int code) { return (code & 0xFF) == 0 ? 0 : keys.Register(code); }

}  // namespace

void RegisterHotKeys(Host& p) {
  p.MaskHotKeyIndex = RegisterCode(*p.ports.hotkeys, p.cfg.HotKeyMain);
  p.ConfigHotKeyIndex = RegisterCode(*p.ports.hotkeys, p.cfg.HotKeyAddPlugin);
}

void ChangeHotKeys(Host& p, int mainCode, int configCode) {
  HotKeys& keys = *p.ports.hotkeys;
  // Released together first: re-registering one while the other still holds
  // its new combination would refuse it, and swapping the keys would lose one.
  if (p.MaskHotKeyIndex != 0) keys.Unregister(p.MaskHotKeyIndex);
  if (p.ConfigHotKeyIndex != 0) keys.Unregister(p.ConfigHotKeyIndex);
  p.MaskHotKeyIndex = RegisterCode(keys, mainCode);
  p.ConfigHotKeyIndex = RegisterCode(keys, configCode);
  p.cfg.HotKeyMain = mainCode;
  p.cfg.HotKeyAddPlugin = configCode;
}

void HKM_mainHotKeyPressed(Host& p, int /*hotKey*/, int index) {
  if (index == 0) return;
  if (index == p.MaskHotKeyIndex) {
    ShowMask(p);
  } else if (index == p.ConfigHotKeyIndex) {
    ShowOptionsWindow(p, kLastPage);
  }
}

}  // namespace lmf
