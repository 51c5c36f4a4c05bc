// Shortcut codes as the menus show them ("Alt+F12").
#pragma once

#include <string>

#include "platform/ports.h"

namespace lmf {

// "Shift+", "Ctrl+", "Alt+" (each when its bit is set), then the key: "F"
// and the number for function keys, the letter or digit itself, and the
// keyboard's own name (asked of `keys`) for every other key. A code without a
// key, or with a key that has no name, gives "".
std::string ShortCutToText(HotKeys& keys, int code);

}  // namespace lmf
