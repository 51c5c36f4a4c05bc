#include "widgets/lifecycle.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "settings/UntPub.h"
#include "settings/ini_file.h"
#include "settings/message_boxes.h"
#include "settings/text.h"
#include "widgets/plugin_calls.h"
#include "widgets/theme_sections.h"

namespace lmf {

namespace {

constexpr int kThemeStartPos = 200;

using SectionValues = std::vector<std::pair<std::string, std::string>>;

// Writes a carried section under `section`, key by key.
void WriteCarried(IniFile& ini, const std::string& section, const SectionValues& values) {
  // Reading takes the first of a repeated key; keep that one.
  std::set<std::string> seen;
  for (const auto& [key, value] : values)
    if (seen.insert(LowerAscii(key)).second) ini.WriteString(section, key, value);
}

// A box shown inside a widget call processes messages, and a close request
// handled there may already have removed the photo we are working on, or
// moved it to another position. -1 when it is gone.
int PositionOf(const Program& p, const TPluginDllInfo* rec) {
  const auto& list = p.lists.RunningPluginList;
  auto it = std::find_if(list.begin(), list.end(), [rec](const auto& r) { return r.get() == rec; });
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

bool StillListed(const Program& p, const TPluginDllInfo* rec) { return PositionOf(p, rec) >= 0; }

// The photos as they stand now, to be worked on one by one while requests
// handled in between may change the list.
std::vector<TPluginDllInfo*> Snapshot(const Program& p) {
  std::vector<TPluginDllInfo*> photos;
  for (const auto& r : p.lists.RunningPluginList) photos.push_back(r.get());
  return photos;
}

// The handle is cleared before the library is freed: a free that faults has
// still dropped this photo's hold on the DLL, and freeing it again would take
// the hold of another photo of the same DLL.
void FreeWidgetLibrary(Program& p, TPluginDllInfo& rec) {
  const ModuleHandle module = rec.DllHandle;
  rec.DllHandle = 0;
  if (module == 0) return;
  const CallResult freed = p.ports.widgets->Free(module);
  if (freed.kind == CallResult::Fault) throw WidgetFault(freed.fault);
}

// Stops the photo for good: ExitPlugin, then its library freed. A fault is
// passed over: the photo goes all the same, and its library is freed once.
void StopForRemoval(Program& p, TPluginDllInfo& rec) {
  try {
    CallExitPlugin(p, rec, true);
  } catch (...) {
    TraceIgnored(p, "ExitPlugin of a photo being removed");
  }
  if (!StillListed(p, &rec)) return;
  try {
    FreeWidgetLibrary(p, rec);
  } catch (...) {
    TraceIgnored(p, "Freeing the library of a photo being removed");
  }
}

// Renumbers the theme file for the removal of `removed`, in one read and one
// write: every photo section is erased, the section of each photo that stays
// is written again under the number it will have, and the header takes the
// new count. A photo that hears its new number writes its own section over
// this copy; one that does not (not loaded, no export, a fault, nothing
// written) keeps its state all the same. False when the file could not be
// written.
bool RewriteThemeForRemoval(Program& p, const TPluginDllInfo* removed) {
  const std::string path = ThemePath(p, p.cfg.curThemeName);
  IniFile ini = LoadIni(*p.ports.files, path);
  const auto& list = p.lists.RunningPluginList;
  std::vector<SectionValues> kept;
  std::vector<std::string> erased;
  for (size_t old = 0; old < list.size(); ++old) {
    const std::string section = PhotoSection(static_cast<int>(old));
    erased.push_back(section);
    if (list[old].get() != removed) kept.push_back(ini.SectionValues(section));
  }
  // A file edited by hand may hold a photo section twice. Only the first is
  // ever read, but a later copy left behind would become the section of its
  // number and lend its stale keys to the photo written there next.
  auto anyLeft = [&] {
    for (const std::string& section : erased)
      if (ini.SectionExists(section)) return true;
    return false;
  };
  do ini.EraseSections(erased);
  while (anyLeft());
  for (size_t index = 0; index < kept.size(); ++index)
    if (!kept[index].empty()) WriteCarried(ini, PhotoSection(static_cast<int>(index)), kept[index]);
  PutThemeInfo(p, ini);
  // The header counts the photos that stay.
  ini.WriteInteger("Info", "NumberOfFrimlet", static_cast<std::int32_t>(kept.size()));
  std::string error;
  return p.ports.files->Write(path, ini.Text(), error);
}

}  // namespace

void StartAllPlugins(Program& p) { StartAllPlugins(p, nullptr, nullptr); }

void StartAllPlugins(Program& p, const TPluginDllInfo* leftOut,
                     const std::function<void(const TPluginDllInfo&)>& before) {
  // The boxes StartPlugin may show process messages, and a close request
  // handled there removes a photo: every photo still listed is started once,
  // with the position it has by then.
  for (TPluginDllInfo* rec : Snapshot(p)) {
    const int position = PositionOf(p, rec);
    if (position < 0 || rec == leftOut) continue;
    try {
      if (before) before(*rec);
      StartPlugin(p, *rec, position, false, kThemeStartPos, kThemeStartPos);
    } catch (...) {
      // One photo that cannot start keeps none of the others from starting.
      TraceIgnored(p, "Starting a photo of the theme");
    }
  }
}

void StopAllPlugins(Program& p) {
  auto& list = p.lists.RunningPluginList;
  // Each photo stopped once even when a request handled during a box moves
  // the others to other positions.
  for (TPluginDllInfo* rec : Snapshot(p)) {
    if (!StillListed(p, rec)) continue;
    try {
      CallExitPlugin(p, *rec, false);
      if (StillListed(p, rec)) FreeWidgetLibrary(p, *rec);
    } catch (...) {
      ShowPlain(*p.ports.prompts, "erro exit");
    }
  }
  list.clear();
  RunningListChanged(p);
}

void FadeOutAllPlugins(Program& p) {
  auto& list = p.lists.RunningPluginList;
  // A bigger step for more photos keeps the number of calls at Exit small.
  const std::int64_t n = static_cast<std::int64_t>(list.size());
  const std::int64_t step = n <= 3 ? 40 : n * 8 + 18;
  std::int64_t level = 0;
  do {
    level += step;
    const int sent = level > 0x7fffffff ? 0x7fffffff : static_cast<int>(level);
    for (size_t i = 0; i < list.size(); ++i) {
      try {
        CallAlphaOutPlugin(p, *list[i], sent);
      } catch (...) {
        ShowPlain(*p.ports.prompts, "erro exit");
      }
    }
  } while (level <= 255);
}

void AddPlugin(Program& p, const TPluginDllInfo& source, int left, int top) {
  auto rec = std::make_unique<TPluginDllInfo>();
  rec->IniPath = source.IniPath;
  rec->DllPath = source.DllPath;
  rec->DllName = source.DllName;
  rec->Name = source.Name;
  rec->Author = source.Author;
  rec->Version = source.Version;
  rec->Notes = source.Notes;
  TPluginDllInfo& added = *rec;
  auto& list = p.lists.RunningPluginList;
  list.push_back(std::move(rec));
  StartPlugin(p, added, static_cast<int>(list.size() - 1), true, left, top);
  SaveThemeInfo(p, p.cfg.curThemeName);
  RunningListChanged(p);
}

void RemovePlugin(Program& p, int index) {
  auto& list = p.lists.RunningPluginList;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return;
  TPluginDllInfo* rec = list[static_cast<size_t>(index)].get();
  StopForRemoval(p, *rec);
  // A request handled during the stop may have changed the list: find the
  // photo again, and leave it alone if that request removed it already.
  const int position = PositionOf(p, rec);
  if (position < 0) return;
  const bool written = RewriteThemeForRemoval(p, rec);
  // A close the photo asked for is done with it.
  auto& pending = p.pendingCloses;
  pending.erase(std::remove(pending.begin(), pending.end(), rec), pending.end());
  list.erase(list.begin() + position);
  // The list has changed whatever a photo does when told its number; a fault
  // there goes on to the caller afterwards.
  struct ListChanged {
    Program& p;
    ~ListChanged() { RunningListChanged(p); }
  } changed{p};
  if (written) RenumberPhotos(p);
}

void ActivateAllPlugins(Program& p) {
  auto& list = p.lists.RunningPluginList;
  const size_t count = list.size();
  for (size_t i = 0; i < count; ++i) {
    if (i >= list.size()) continue;
    try {
      CallSetPluginAppActive(p, *list[i]);
    } catch (...) {
      TraceIgnored(p, "SetPluginAppActive");  // the others are told all the same
    }
    // A request handled here may remove photos: later positions are checked
    // against the list as it is then.
    try {
      p.ports.process->ProcessMessages();
    } catch (...) {
      TraceIgnored(p, "A message handled while the photos were told of the tray click");
    }
  }
}

void DeactivateAllPlugins(Program& p) {
  auto& list = p.lists.RunningPluginList;
  for (size_t i = 0; i < list.size(); ++i) {
    try {
      CallSetPluginAppDeActive(p, *list[i]);
    } catch (...) {
      TraceIgnored(p, "SetPluginAppDeActive");  // the others are told all the same
    }
  }
}

}  // namespace lmf
