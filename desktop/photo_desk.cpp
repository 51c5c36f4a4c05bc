#include "desktop/photo_desk.h"

#include "desktop/arrangement.h"

#include <map>
#include "settings/text.h"
#include "widgets/running_photos.h"

namespace lmf {

std::vector<std::string> SplitProgramList(const std::string& text) {
  std::vector<std::string> programs;
  std::string item;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ';' || text[i] == ',' || text[i] == '\r' || text[i] == '\n') {
      item = Trim(item);
      if (!item.empty()) programs.push_back(item);
      item.clear();
    } else {
      item += text[i];
    }
  }
  return programs;
}

PhotoDesk::PhotoDesk(const Ports& ports, const AppValues& app, const Settings& cfg, RunningPhotos& photos)
    : ports_(ports), app_(app), cfg_(cfg), photos_(photos) {
  photos_.SetRemovedHandler([this](int index) { PhotoRemoved(index); });
}

bool PhotoDesk::PlaceOf(const TPluginDllInfo& photo, WindowHandle& wnd, ScreenRect& rect) const {
  if (!windows_) return false;
  // The first of its windows that is one and has a size; a helper window of
  // no size is nothing a user places.
  for (WindowHandle w : photo.Windows) {
    if (windows_->WindowRect(w, rect) && !rect.Empty()) {
      wnd = w;
      return true;
    }
  }
  return false;
}

bool PhotoDesk::IsPhotoWindow(WindowHandle wnd) const {
  if (!wnd) return false;
  for (const auto& photo : photos_.List())
    for (WindowHandle w : photo->Windows)
      if (w == wnd) return true;
  return false;
}

std::vector<WindowHandle> PhotoDesk::PhotoWindows() const {
  std::vector<WindowHandle> windows;
  for (const auto& photo : photos_.List()) windows.insert(windows.end(), photo->Windows.begin(), photo->Windows.end());
  return windows;
}

void PhotoDesk::PhotosStarted(const std::string& theme) {
  theme_ = theme;
  layouts_ = LoadLayouts(*ports_.files, LayoutsPath(app_, theme_));
  hidden_.clear();
  Arrange();
  for (int i = 0; i < static_cast<int>(photos_.Count()); ++i) ApplyLevel(i, false);
  UpdateHiding();
}

void PhotoDesk::Arrange() {
  if (!windows_) return;
  const std::vector<Monitor> monitors = windows_->Monitors();
  std::vector<PhotoPlace> places;
  std::map<int, WindowHandle> mains;  // each placed photo's window, by photo number
  const auto& list = photos_.List();
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    WindowHandle wnd = 0;
    ScreenRect rect;
    if (!PlaceOf(*list[static_cast<size_t>(i)], wnd, rect)) continue;
    places.push_back(PhotoPlace{i, rect});
    mains[i] = wnd;
  }
  for (const PhotoPlace& move : ArrangePhotos(monitors, layouts_.Find(DisplaySetKey(monitors)), places))
    windows_->Place(mains[move.photo], move.rect);
}

void PhotoDesk::Record(const std::string& theme) {
  bool changed = false;
  // Theme names are file names: letter case does not make another theme.
  if (UpperAscii(theme) != UpperAscii(theme_)) {
    // A theme the desk has not read: a new one, which starts without any.
    theme_ = theme;
    layouts_ = Layouts{};
    changed = true;
  }
  if (windows_) {
    const std::vector<Monitor> monitors = windows_->Monitors();
    const std::string key = DisplaySetKey(monitors);
    Arrangement places;
    const auto& list = photos_.List();
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
      WindowHandle wnd = 0;
      ScreenRect rect;
      // A photo hidden for a full-screen program stands where it stood.
      if (PlaceOf(*list[static_cast<size_t>(i)], wnd, rect)) places[i] = rect;
    }
    if (!key.empty() && !places.empty()) {
      const Layouts before = layouts_;
      layouts_.Record(key, places);
      changed = changed || !(layouts_ == before);
    }
  }
  if (changed) Save();
}

void PhotoDesk::PhotoRemoved(int index) {
  const Layouts before = layouts_;
  layouts_.RenumberForRemoval(index);
  if (!(layouts_ == before)) Save();
}

void PhotoDesk::PhotoMoved() { Record(theme_); }

void PhotoDesk::Save() {
  if (theme_.empty()) return;
  const std::string path = LayoutsPath(app_, theme_);
  if (layouts_.modes.empty() && layouts_.sets.empty()) {
    // Nothing to keep: no file, rather than an empty one.
    if (ports_.files->Exists(path)) ports_.files->RemoveFile(path);
    return;
  }
  std::string error;
  // The places are the host's own help: a failed write loses nothing the
  // user made, and the next save tries again.
  if (!SaveLayouts(*ports_.files, path, layouts_, error))
    ports_.process->Trace("Lumifold: writing " + path + " failed and was passed over: " + error);
}

void PhotoDesk::SetMode(int photo, PositionMode mode) {
  const bool wasTop = layouts_.Mode(photo) == PositionMode::AlwaysOnTop;
  layouts_.SetMode(photo, mode);
  Save();
  ApplyLevel(photo, wasTop && mode != PositionMode::AlwaysOnTop);
}

void PhotoDesk::ApplyLevel(int photo, bool leavingTopmost) {
  if (!windows_ || photo < 0 || photo >= static_cast<int>(photos_.Count())) return;
  const PositionMode mode = layouts_.Mode(photo);
  // As the widget sets it: left alone, unless it is just leaving the top.
  if (mode == PositionMode::AsWidgetSets && !leavingTopmost) return;
  for (WindowHandle w : photos_.List()[static_cast<size_t>(photo)]->Windows) windows_->SetLevel(w, mode);
}

void PhotoDesk::RestoreLevels() {
  for (int i = 0; i < static_cast<int>(photos_.Count()); ++i) ApplyLevel(i, false);
}

void PhotoDesk::DisplaysSettled() {
  Arrange();
  UpdateHiding();
}

void PhotoDesk::ForegroundChanged(WindowHandle front) {
  front_ = front;
  if (!windows_) return;
  if (ShowedDesktop(windows_->ShellTree(), front)) {
    // The desktop now lies above every normal window: the photos kept on it
    // come back just above it, without taking the foreground.
    for (int i = 0; i < static_cast<int>(photos_.Count()); ++i)
      if (layouts_.Mode(i) == PositionMode::OnDesktop)
        for (WindowHandle w : photos_.List()[static_cast<size_t>(i)]->Windows) windows_->RaiseNormal(w);
  }
  UpdateHiding();
}

void PhotoDesk::SettingsChanged() { UpdateHiding(); }

void PhotoDesk::UpdateHiding() {
  if (!windows_) return;
  HideDecision decision;
  const std::vector<Monitor> monitors = windows_->Monitors();
  const bool ours = front_ && (IsPhotoWindow(front_) || front_ == app_.MainWindowHandle || front_ == app_.AppWindowHandle);
  if (front_ && !ours) {
    FrontWindow front = windows_->Front(front_);
    decision = PhotosToHide(front, monitors, windows_->UserState(), cfg_.HideForFullScreen,
                            SplitProgramList(cfg_.HideForPrograms));
  }
  const auto& list = photos_.List();
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    for (WindowHandle w : list[static_cast<size_t>(i)]->Windows) {
      ScreenRect rect;
      if (!windows_->WindowRect(w, rect)) continue;
      const bool hide = decision.hide && (decision.monitor < 0 || MonitorOf(rect, monitors) == decision.monitor);
      if (hide && !hidden_.count(w) && windows_->IsVisible(w)) {
        windows_->SetHidden(w, true);
        hidden_.insert(w);
      } else if (!hide && hidden_.count(w)) {
        hidden_.erase(w);
        windows_->SetHidden(w, false);
        ApplyLevel(i, false);
      }
    }
  }
  // Windows that went with their photo are forgotten.
  for (auto it = hidden_.begin(); it != hidden_.end();) {
    ScreenRect rect;
    it = windows_->WindowRect(*it, rect) ? std::next(it) : hidden_.erase(it);
  }
}

}  // namespace lmf
