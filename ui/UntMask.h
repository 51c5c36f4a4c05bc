// The show case: a dark overlay with every running photo raised above it.
#pragma once

#include "settings/UntPub.h"

namespace lmf {

// Starts the show case; nothing while one is shown.
void ShowMask(Program& p);
// Ends the show case; nothing while none is shown.
void CloseMask(Program& p);

}  // namespace lmf
