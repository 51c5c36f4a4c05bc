#include "ui/hotkeys.h"

namespace lmf {

void RegisterHotKeys(Program& /*p*/) {}

void ChangeHotKeys(Program& p, int mainCode, int configCode) {
  p.cfg.HotKeyMain = mainCode;
  p.cfg.HotKeyAddPlugin = configCode;
}

}  // namespace lmf
