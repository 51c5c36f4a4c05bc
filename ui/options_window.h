// The options window: the main form shown, on its general page or its photo
// list. Its handlers carry the names of the controls they belong to.
#pragma once

#include "settings/UntPub.h"

namespace lmf {

inline constexpr int kGeneralPage = 0;
inline constexpr int kPhotoListPage = 1;
inline constexpr int kLastPage = -1;  // the page shown last

inline constexpr const char* kIconDialogTitle = "Please select icon file:";
inline constexpr const char* kIconDialogFilter = "ICON file(*.ico)|*.ICO";
// What the platform says of a file that is no icon.
inline constexpr const char* kInvalidIconText = "Invalid icon format";

// Selects `page` (unless kLastPage), shows the window and brings it to the front.
void ShowOptionsWindow(Program& p, int page);

// Start-up: puts the settings into the controls. The slider clamps a value
// outside 0..255 and maskAlphaValue takes the clamped value.
void PutSettingsIntoOptions(Program& p);

void trb_maskAlphaChange(Program& p);
void chb_showtrayIconClick(Program& p);
void chb_customTrayClick(Program& p);
// OK: log-on start, both hot keys, SaveConfig, ScanPlugins, hide.
void bt_saveClick(Program& p);
void bt_cancelClick(Program& p);
// Key preview of the main form: Esc ends a running show case.
void FormKeyDown(Program& p, int key);

// Routes what the user did in the window to its handler.
void OptionsEventRaised(Program& p, OptionsEvent e, int arg, int x, int y);

}  // namespace lmf
