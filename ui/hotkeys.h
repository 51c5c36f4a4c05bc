// The two global hot keys: the show case and the options window.
#pragma once

#include "settings/UntPub.h"

namespace lmf {

// At start-up: MaskHotKeyIndex from HotKeyMain, then ConfigHotKeyIndex from
// HotKeyAddPlugin; a refused key leaves its id 0 and is not reported.
void RegisterHotKeys(Program& p);
// On OK of the options window: both keys take the new codes, and the settings
// HotKeyMain and HotKeyAddPlugin take them too.
void ChangeHotKeys(Program& p, int mainCode, int configCode);

}  // namespace lmf
