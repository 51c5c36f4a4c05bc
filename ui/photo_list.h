// The photo list page of the options window: one line per running photo,
// line i is photo i of the running photos (RunningPhotos).
#pragma once

#include "settings/UntPub.h"

namespace lmf {

struct Host;
struct TPluginDllInfo;

inline constexpr const char* kDeletePhotoText = "Delete the photo?";
inline constexpr const char* kDeletePhotoCaption = "Confirm";

// Context menu pm_plist: the ids Popup returns.
enum PhotoListMenuId { kPlistAdd = 1, kPlistClose, kPlistConfig, kPlistDownload };

// How line `index` is drawn (rect left, top, right, bottom; the item height
// is bottom - top). In high contrast the fixed colours give way to the
// system's: window text, and highlight with its text for the selection.
PhotoLineDrawing lb_pluginlistDrawItem(Host& p, int index, int left, int top, int right, int bottom,
                                       bool selected, bool focused, int textHeight, bool highContrast = false);
// The picture of a photo's line: Icon_32.png beside its FRIMLET.ini, else
// Res\Icon_32.png of the application folder.
std::string PhotoLinePicture(Host& p, const TPluginDllInfo& photo);

// Configures the selected photo (the first when none is selected); also the
// "Config" button and context item.
void lb_pluginlistDblClick(Host& p);
// Deletes the selected photo after asking; also the Delete key and "Close".
void sb_delHDClick(Host& p);
void lb_pluginlistKeyDown(Host& p, int key);
// Opens the widget menu one pixel below the "Add" button.
void sb_addhdClick(Host& p);
// The widget menu: VisiblePluginList by Name; entry i has id i + 1.
std::vector<MenuEntry> pm_addPopup(Host& p);
// The context menu at the screen point.
void pm_plistPopup(Host& p, int x, int y);

// The drop-down "Position" below the list: the selected photo's position
// mode (PositionMode order), greyed with no photo selected. It follows the
// selection and every change of the list.
void ShowSelectedPosition(Host& p);
// The list's selection changed.
void lb_pluginlistSelChange(Host& p);
// A mode was chosen in "Position": the selected photo takes it.
void cb_positionChange(Host& p);

}  // namespace lmf
