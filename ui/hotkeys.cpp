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

void RegisterHotKeys(HotKeys& keys, const Settings& cfg, HotKeyIds& ids) {
  ids.MaskHotKeyIndex = RegisterCode(keys, cfg.HotKeyMain);
  ids.ConfigHotKeyIndex = RegisterCode(keys, cfg.HotKeyAddPlugin);
}

void ChangeHotKeys(HotKeys& keys, Settings& cfg, HotKeyIds& ids, int mainCode, int configCode) {
  // Released together first: re-registering one while the other still holds
  // its new combination would refuse it, and swapping the keys would lose one.
  if (ids.MaskHotKeyIndex != 0) keys.Unregister(ids.MaskHotKeyIndex);
  if (ids.ConfigHotKeyIndex != 0) keys.Unregister(ids.ConfigHotKeyIndex);
  ids.MaskHotKeyIndex = RegisterCode(keys, mainCode);
  ids.ConfigHotKeyIndex = RegisterCode(keys, configCode);
  cfg.HotKeyMain = mainCode;
  cfg.HotKeyAddPlugin = configCode;
}

void HKM_mainHotKeyPressed(Host& p, int /*hotKey*/, int index) {
  if (index == 0) return;
  if (index == p.hotKeys.MaskHotKeyIndex) {
    ShowMask(p);
  } else if (index == p.hotKeys.ConfigHotKeyIndex) {
    ShowOptionsWindow(p, kLastPage);
  }
}

}  // namespace lmf
