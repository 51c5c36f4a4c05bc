// The two global hot keys: the show case and the options window.
#pragma once

#include "settings/UntPub.h"

namespace lmf {

struct Host;

// At start-up: MaskHotKeyIndex from HotKeyMain, then ConfigHotKeyIndex from
// HotKeyAddPlugin; a refused key leaves its id 0 and is not reported.
void RegisterHotKeys(HotKeys& keys, const Settings& cfg, HotKeyIds& ids);
// On OK of the options window: both keys take the new codes, and the settings
// HotKeyMain and HotKeyAddPlugin take them too (the caller saves them).
// Both old registrations go before either new one is made, so two keys can
// trade places; a code of 0 registers nothing and leaves its id 0.
void ChangeHotKeys(HotKeys& keys, Settings& cfg, HotKeyIds& ids, int mainCode, int configCode);
// A registered hot key was pressed: the ids, not the codes, decide.
void HKM_mainHotKeyPressed(Host& p, int hotKey, int index);

}  // namespace lmf
