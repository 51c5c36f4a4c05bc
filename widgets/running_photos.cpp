#include "widgets/running_photos.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "settings/message_boxes.h"
#include "widgets/plugin_calls.h"

namespace lmf {

namespace {

constexpr int kThemeStartPos = 200;
constexpr int kCloneOffset = 20;

// A stored window edge moved by the clone offset, kept inside the int range
// so a photo parked at the edge of the number space cannot overflow it.
int Offset(int edge) {
  std::int64_t v = static_cast<std::int64_t>(edge) + kCloneOffset;
  return v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(v);
}

// The kind of a fault from its text when the port did not name it:
// "Access violation at address ..." -> "access violation".
std::string FaultKindFromText(const std::string& text) {
  std::string kind = text.substr(0, text.find(" at address "));
  if (kind.empty()) return "fault";
  if (kind.size() > 1 && kind[0] >= 'A' && kind[0] <= 'Z' && !(kind[1] >= 'A' && kind[1] <= 'Z'))
    kind[0] = static_cast<char>(kind[0] - 'A' + 'a');
  return kind;
}

}  // namespace

int RunningPhotos::PositionOf(const TPluginDllInfo* photo) const {
  auto it = std::find_if(list_.begin(), list_.end(), [photo](const auto& r) { return r.get() == photo; });
  return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

std::vector<TPluginDllInfo*> RunningPhotos::Snapshot() const {
  std::vector<TPluginDllInfo*> photos;
  for (const auto& r : list_) photos.push_back(r.get());
  return photos;
}

void RunningPhotos::TraceIgnored(const char* step) const { lmf::TraceIgnored(ports_, step); }

void RunningPhotos::FreeLibrary(TPluginDllInfo& photo) {
  const CallResult freed = photo.DllHandle.Free();
  if (freed.kind == CallResult::Fault) throw WidgetFault(freed.fault);
}

void RunningPhotos::Replace(Records photos) {
  waiting_.clear();
  list_ = std::move(photos);
  Changed();
}

void RunningPhotos::StartAgain(TPluginDllInfo& photo) {
  const int position = PositionOf(&photo);
  if (position >= 0) Start(photo, position, false, kThemeStartPos, kThemeStartPos);
}

void RunningPhotos::StartAll(const TPluginDllInfo* leftOut, const std::function<void(const TPluginDllInfo&)>& before) {
  // The boxes Start may show process messages, and a close request handled
  // there removes a photo: every photo still listed is started once, with
  // the position it has by then.
  for (TPluginDllInfo* photo : Snapshot()) {
    const int position = PositionOf(photo);
    if (position < 0 || photo == leftOut) continue;
    try {
      if (before) before(*photo);
      Start(*photo, position, false, kThemeStartPos, kThemeStartPos);
    } catch (...) {
      TraceIgnored("Starting a photo of the theme");
    }
  }
}

void RunningPhotos::StopAll() {
  // Each photo stopped once even when a request handled during a box moves
  // the others to other positions.
  for (TPluginDllInfo* photo : Snapshot()) {
    if (PositionOf(photo) < 0) continue;
    try {
      Exit(*photo, false);
      if (PositionOf(photo) >= 0) FreeLibrary(*photo);
    } catch (...) {
      ShowPlain(*ports_.prompts, "erro exit");
    }
  }
  list_.clear();
  Changed();
}

void RunningPhotos::FadeOut() {
  // A bigger step for more photos keeps the number of calls at Exit small.
  const std::int64_t n = static_cast<std::int64_t>(list_.size());
  const std::int64_t step = n <= 3 ? 40 : n * 8 + 18;
  std::int64_t level = 0;
  do {
    level += step;
    const int sent = level > 0x7fffffff ? 0x7fffffff : static_cast<int>(level);
    for (size_t i = 0; i < list_.size(); ++i) {
      try {
        AlphaOut(*list_[i], sent);
      } catch (...) {
        ShowPlain(*ports_.prompts, "erro exit");
      }
    }
  } while (level <= 255);
}

void RunningPhotos::FadeOutNow() {
  // By position: a box shown for one photo may let requests change the list.
  for (std::size_t i = 0; i < list_.size(); ++i) {
    try {
      AlphaOut(*list_[i], 255);
    } catch (...) {
      TraceIgnored("Fading a photo out before the theme closes");  // it is stopped next all the same
    }
  }
}

void RunningPhotos::Add(const WidgetDescription& source, int left, int top) {
  auto photo = std::make_unique<TPluginDllInfo>(source);
  TPluginDllInfo& added = *photo;
  list_.push_back(std::move(photo));
  Start(added, static_cast<int>(list_.size() - 1), true, left, top);
  themeFile_.SaveInfo(themeFile_.Current(), static_cast<int>(list_.size()));
  Changed();
}

void RunningPhotos::StopForRemoval(TPluginDllInfo& photo) {
  // A fault is passed over: the photo goes all the same, and its DLL is
  // freed once.
  try {
    Exit(photo, true);
  } catch (...) {
    TraceIgnored("ExitPlugin of a photo being removed");
  }
  if (PositionOf(&photo) < 0) return;
  try {
    FreeLibrary(photo);
  } catch (...) {
    TraceIgnored("Freeing the library of a photo being removed");
  }
}

void RunningPhotos::Remove(int index) {
  if (index < 0 || static_cast<size_t>(index) >= list_.size()) return;
  TPluginDllInfo* photo = list_[static_cast<size_t>(index)].get();
  StopForRemoval(*photo);
  // A request handled during the stop may have changed the list: find the
  // photo again, and leave it alone if that request removed it already.
  const int position = PositionOf(photo);
  if (position < 0) return;
  const bool written = themeFile_.RewriteForRemoval(static_cast<int>(list_.size()), position);
  StopWaiting(photo);  // a close the photo asked for is done with it
  list_.erase(list_.begin() + position);
  if (onRemoved_) onRemoved_(position);
  // The list has changed whatever a photo does when told its number; a fault
  // there goes on to the caller afterwards.
  struct ListChanged {
    RunningPhotos& photos;
    ~ListChanged() { photos.Changed(); }
  } changed{*this};
  if (written) Renumber();
}

void RunningPhotos::Renumber() {
  // The sections were erased before, and a photo not told loses its state,
  // so a fault stops nobody. The length is read again at each step: a message
  // handled inside a widget call may shorten the list.
  std::exception_ptr firstFault;
  for (size_t i = 0; i < list_.size(); ++i) {
    try {
      TellNumber(*list_[i], static_cast<int>(i));
    } catch (...) {
      if (!firstFault) firstFault = std::current_exception();
    }
  }
  if (firstFault) std::rethrow_exception(firstFault);
}

void RunningPhotos::Activate() {
  const size_t count = list_.size();
  for (size_t i = 0; i < count; ++i) {
    if (i >= list_.size()) continue;
    try {
      TellActive(*list_[i]);
    } catch (...) {
      TraceIgnored("SetPluginAppActive");  // the others are told all the same
    }
    // A request handled here may remove photos: later positions are checked
    // against the list as it is then.
    try {
      ports_.process->ProcessMessages();
    } catch (...) {
      TraceIgnored("A message handled while the photos were told of the tray click");
    }
  }
}

void RunningPhotos::Deactivate() {
  for (size_t i = 0; i < list_.size(); ++i) {
    try {
      TellInactive(*list_[i]);
    } catch (...) {
      TraceIgnored("SetPluginAppDeActive");  // the others are told all the same
    }
  }
}

void RunningPhotos::FillTips() {
  tips_.clear();
  for (const auto& photo : list_) tips_.push_back(PhotoFaultTip(*photo));
}

void RunningPhotos::Changed() {
  // A photo removed some other way is no longer waiting to close, and its
  // record's address may be taken by the next photo's.
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                [&](const TPluginDllInfo* photo) { return PositionOf(photo) < 0; }),
                 waiting_.end());
  rows_.clear();
  for (const auto& photo : list_) rows_.push_back(photo->Name);
  FillTips();
  if (view_) view_->RunningListChanged();
}

void RunningPhotos::NoteFault(TPluginDllInfo& photo, Export e, const CallResult& r) {
  if (r.kind != CallResult::Fault) return;
  // A request handled inside the call may have removed the photo already.
  if (PositionOf(&photo) < 0) return;
  ++photo.Faults;
  photo.LastFault = (r.what.empty() ? FaultKindFromText(r.fault) : r.what) + " in " + ExportName(e);
  FillTips();
  if (view_) view_->PhotoTipsChanged();
}

bool RunningPhotos::WaitingToClose(const TPluginDllInfo* photo) const {
  return std::find(waiting_.begin(), waiting_.end(), photo) != waiting_.end();
}

void RunningPhotos::WaitToClose(const TPluginDllInfo* photo) {
  if (!WaitingToClose(photo)) waiting_.push_back(photo);
}

void RunningPhotos::StopWaiting(const TPluginDllInfo* photo) {
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), photo), waiting_.end());
}

const TPluginDllInfo* RunningPhotos::TakeWaitingClose() {
  if (waiting_.empty()) return nullptr;
  const TPluginDllInfo* photo = waiting_.front();
  waiting_.erase(waiting_.begin());
  return photo;
}

std::string PhotoFaultTip(const TPluginDllInfo& photo) {
  if (photo.Faults <= 0) return std::string();
  return std::to_string(photo.Faults) + (photo.Faults == 1 ? " fault" : " faults") + " since start; last: " +
         photo.LastFault;
}

int RequestedPosition(const RunningPhotos& photos, std::uintptr_t wParam) {
  if (wParam < 100) return -1;
  std::uintptr_t i = wParam - 100;
  return i < photos.Count() ? static_cast<int>(i) : -1;
}

void ClosePhoto(RunningPhotos& photos, std::uintptr_t wParam) {
  int i = RequestedPosition(photos, wParam);
  if (i < 0) return;
  photos.Remove(i);
  photos.Changed();
}

void ClonePhoto(RunningPhotos& photos, ThemeFile& themeFile, std::uintptr_t wParam) {
  int i = RequestedPosition(photos, wParam);
  if (i < 0) return;
  auto [left, top] = themeFile.SavedPlace(i);
  // Add appends to the list the source lives in: hand it a copy.
  const WidgetDescription source = *photos.List()[static_cast<size_t>(i)];
  photos.Add(source, Offset(left), Offset(top));
}

}  // namespace lmf
