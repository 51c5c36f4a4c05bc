// The options window: the main form shown, on its general page or its photo
// list. Its handlers carry the names of the controls they belong to.
#pragma once

#include "settings/UntPub.h"

namespace lmf {

struct Host;

inline constexpr int kGeneralPage = 0;
inline constexpr int kPhotoListPage = 1;
inline constexpr int kLastPage = -1;  // the page shown last

inline constexpr const char* kIconDialogTitle = "Please select icon file:";
inline constexpr const char* kIconDialogFilter = "ICON file(*.ico)|*.ICO";
// What the platform says of a file that is no icon.
inline constexpr const char* kInvalidIconText = "Invalid icon format";

// Selects `page` (unless kLastPage), shows the window and brings it to the front.
void ShowOptionsWindow(Host& p, int page);

// Start-up: puts the settings into the controls. The slider clamps a value
// outside 0..255 and maskAlphaValue takes the clamped value.
void PutSettingsIntoOptions(Host& p);

void trb_maskAlphaChange(Host& p);
void chb_showtrayIconClick(Host& p);
void chb_customTrayClick(Host& p);
// OK: log-on start, both hot keys, the photos' hiding, SaveConfig, ScanPlugins, hide.
void bt_saveClick(Host& p);
void bt_cancelClick(Host& p);
// "Get widgets...": the widget catalogue's gallery.
void bt_getWidgetsClick(Host& p);
// Key preview of the main form: Esc ends a running show case.
void FormKeyDown(Host& p, int key);

}  // namespace lmf
