#include "ui/photo_list.h"
#include "startup/host.h"

#include <algorithm>

#include "desktop/layouts_file.h"
#include "settings/message_boxes.h"
#include "settings/shell_integration.h"
#include "ui/tray_menu.h"
#include "widgets/running_photos.h"

namespace lmf {

namespace {

constexpr int kVkDelete = 46;
constexpr std::uint32_t kSelectedFill = 0xCFB9B1;   // RGB(177, 185, 207)
constexpr std::uint32_t kSelectedFrame = 0x6A240A;  // RGB(10, 36, 106)
// The system colour indices of high contrast.
constexpr int kColorWindowText = 8, kColorHighlight = 13, kColorHighlightText = 14;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The line the page's commands act on: the selected one, or the first when
// none is selected; -1 on an empty list.
int CommandLine(OptionsWindow& w) {
  if (w.PhotoLineCount() == 0) return -1;
  int line = w.Value(OptionsControl::lb_pluginlist);
  if (line < 0) {
    line = 0;
    w.SetValue(OptionsControl::lb_pluginlist, line);
  }
  return line;
}

}  // namespace

std::string PhotoLinePicture(Host& p, const TPluginDllInfo& photo) {
  const std::string own = FolderOf(photo.IniPath) + "Icon_32.png";
  if (p.ports.files->Exists(own)) return own;
  return p.app.AppDir + "Res\\Icon_32.png";
}

PhotoLineDrawing lb_pluginlistDrawItem(Host& p, int index, int left, int top, int /*right*/, int bottom,
                                       bool selected, bool focused, int textHeight, bool highContrast) {
  PhotoLineDrawing d;
  const auto& list = p.photos.List();
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return d;
  const TPluginDllInfo& photo = *list[static_cast<size_t>(index)];
  const int h = bottom - top;
  d.draw = true;
  d.picture = PhotoLinePicture(p, photo);
  d.text = photo.Name;
  d.textY = top + (bottom - top - textHeight) / 2;
  d.picTop = top + 2;
  d.picBottom = bottom - 2;
  if (!selected) {
    d.picLeft = left + 2;
    d.picRight = h - 2;
    d.textX = left + h + 3;
    d.focusRect = focused;
  } else {
    d.fillWindowColour = false;
    d.fill = kSelectedFill;
    d.frame = true;
    d.frameColour = kSelectedFrame;
    d.picLeft = left + 3;
    d.picRight = h - 1;
    d.textX = left + h + 5;
    d.bold = true;
  }
  if (highContrast) {
    d.textSystemColour = selected ? kColorHighlightText : kColorWindowText;
    if (selected) {
      d.fillSystemColour = kColorHighlight;
      d.frameSystemColour = kColorHighlightText;
    }
  }
  return d;
}

void lb_pluginlistDblClick(Host& p) {
  OptionsWindow* w = p.ports.options;
  if (!w) return;
  const int line = CommandLine(*w);
  auto& list = p.photos.List();
  if (line < 0 || static_cast<size_t>(line) >= list.size()) return;
  p.photos.Configure(*list[static_cast<size_t>(line)]);
}

void sb_delHDClick(Host& p) {
  OptionsWindow* w = p.ports.options;
  if (!w) return;
  const int line = CommandLine(*w);
  if (line < 0 || !w->Shown()) return;
  auto& list = p.photos.List();
  if (static_cast<size_t>(line) >= list.size()) return;
  // The box lets other messages run, and they may add or remove photos: we
  // remove the photo the user was asked about, wherever it is by then.
  const TPluginDllInfo* asked = list[static_cast<size_t>(line)].get();
  const int answer = p.ports.prompts->Show(BoxOwner::MainWindow, kDeletePhotoText, kDeletePhotoCaption,
                                           win::kMbIconQuestion | win::kMbOkCancel);
  if (answer != win::kIdOk) return;
  auto it = std::find_if(list.begin(), list.end(), [asked](const auto& r) { return r.get() == asked; });
  if (it != list.end()) {
    try {
      p.photos.Remove(static_cast<int>(it - list.begin()));
    } catch (...) {
      // The photo is gone; only a photo told its new number faulted.
      TraceIgnored(p.ports, "Renumbering the photos after a removal");
    }
  }
  p.photos.Changed();
}

void lb_pluginlistKeyDown(Host& p, int key) {
  if (key == kVkDelete) sb_delHDClick(p);
}

std::vector<MenuEntry> pm_addPopup(Host& p) {
  std::vector<MenuEntry> entries;
  const auto& visible = p.lists.VisiblePluginList;
  for (size_t i = 0; i < visible.size(); ++i) {
    MenuEntry e;
    e.caption = visible[i]->Name;
    e.id = static_cast<int>(i) + 1;
    entries.push_back(e);
  }
  return entries;
}

void sb_addhdClick(Host& p) {
  if (!p.ports.options || !p.ports.menus) return;
  int x = 0, y = 0;
  p.ports.options->AddButtonBottomLeft(x, y);
  const int chosen = p.ports.menus->Popup(p.app.MainWindowHandle, pm_addPopup(p), x, y + 1);
  // The entries are tagged like the tray's widget items, one up so 0 stays
  // "nothing chosen"; the tray's handler checks the tag against the list,
  // which may have been rescanned while the menu was open.
  if (chosen > 0) PluginMenuClick(p, chosen - 1);
}

void pm_plistPopup(Host& p, int x, int y) {
  if (!p.ports.menus) return;
  std::vector<MenuEntry> entries(5);
  entries[0].caption = "Add";
  entries[0].id = kPlistAdd;
  entries[1].caption = "Close";
  entries[1].id = kPlistClose;
  entries[2].caption = "Config";
  entries[2].id = kPlistConfig;
  entries[3].separator = true;
  entries[4].caption = "Download more skins...";
  entries[4].id = kPlistDownload;
  switch (p.ports.menus->Popup(p.app.MainWindowHandle, entries, x, y)) {
    case kPlistAdd: sb_addhdClick(p); break;
    case kPlistClose: sb_delHDClick(p); break;
    case kPlistConfig: lb_pluginlistDblClick(p); break;
    case kPlistDownload: OpenSkinsPage(*p.ports.shell); break;
    default: break;
  }
}

namespace {

// The selected line when it names a running photo, else -1.
int SelectedPhoto(Host& p) {
  const int line = p.ports.options ? p.ports.options->Value(OptionsControl::lb_pluginlist) : -1;
  return line >= 0 && static_cast<size_t>(line) < p.photos.Count() ? line : -1;
}

}  // namespace

void ShowSelectedPosition(Host& p) {
  if (!p.ports.options) return;
  const int line = SelectedPhoto(p);
  p.ports.options->SetValue(OptionsControl::cb_position, line < 0 ? -1 : static_cast<int>(p.desk.Mode(line)));
}

void lb_pluginlistSelChange(Host& p) { ShowSelectedPosition(p); }

void cb_positionChange(Host& p) {
  const int line = SelectedPhoto(p);
  const int chosen = p.ports.options->Value(OptionsControl::cb_position);
  if (line < 0 || chosen < 0 || chosen > static_cast<int>(PositionMode::AlwaysOnTop)) return;
  p.desk.SetMode(line, static_cast<PositionMode>(chosen));
}

}  // namespace lmf
