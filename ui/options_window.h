// The options window: the main form shown, on its general page or its photo list.
#pragma once

#include "settings/UntPub.h"

namespace lmf {

inline constexpr int kGeneralPage = 0;
inline constexpr int kPhotoListPage = 1;
inline constexpr int kLastPage = -1;  // the page shown last

// Selects `page` (unless kLastPage), shows the window and brings it to the front.
void ShowOptionsWindow(Program& p, int page);

}  // namespace lmf
