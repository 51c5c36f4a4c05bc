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
#include "settings/text.h"
#include "themes/theme.h"
#include "widgets/plugin_calls.h"

namespace lmf {

namespace {

constexpr int kThemeStartPos = 200;

// Only a photo that is loaded and whose FRIMLET.ini still exists hears
// ChangePluginListNum, and so may write its section again after a removal.
bool HearsRenumbering(Program& p, const TPluginDllInfo& rec) {
  return rec.DllHandle != 0 && p.ports.files->Exists(rec.IniPath);
}

using SectionValues = std::vector<std::pair<std::string, std::string>>;

// A photo's section as it stood before a removal erased it.
struct CarriedSection {
  const TPluginDllInfo* photo;
  SectionValues values;
};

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
  if (module != 0) p.ports.widgets->Free(module);
}

// Erases every photo section of the theme file in one read and one write.
// The section of a photo that will not hear its new number is carried over
// at once to the number the photo has once `removed` is gone. The sections
// of the photos that will hear it are returned: the widget may write its own
// again, or may not (no export, a fault, nothing written).
std::vector<CarriedSection> EraseSectionsForRemoval(Program& p, int count, const TPluginDllInfo* removed) {
  const std::string path = ThemePath(p, p.cfg.curThemeName);
  IniFile ini = LoadIni(*p.ports.files, path);
  auto& list = p.lists.RunningPluginList;

  std::vector<std::pair<int, SectionValues>> carried;
  std::vector<CarriedSection> told;
  int newIndex = 0;
  for (int old = 0; old < count && old < static_cast<int>(list.size()); ++old) {
    const TPluginDllInfo& rec = *list[static_cast<size_t>(old)];
    if (&rec == removed) continue;
    auto values = ini.SectionValues(PhotoSection(old));
    if (!values.empty()) {
      if (HearsRenumbering(p, rec))
        told.push_back({&rec, std::move(values)});
      else
        carried.emplace_back(newIndex, std::move(values));
    }
    ++newIndex;
  }

  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) names.push_back(PhotoSection(n));
  ini.EraseSections(names);

  for (const auto& [index, values] : carried) WriteCarried(ini, PhotoSection(index), values);
  std::string error;
  p.ports.files->Write(path, ini.Text(), error);
  return told;
}

// After the renumbering, every photo still listed has a section under its
// number: where its widget wrote none, the carried one is written there.
void RestoreUnwrittenSections(Program& p, const std::vector<CarriedSection>& told) {
  if (told.empty()) return;
  const std::string path = ThemePath(p, p.cfg.curThemeName);
  IniFile ini = LoadIni(*p.ports.files, path);
  bool changed = false;
  for (const CarriedSection& c : told) {
    const int position = PositionOf(p, c.photo);
    if (position < 0) continue;
    const std::string section = PhotoSection(position);
    if (ini.SectionExists(section)) continue;
    WriteCarried(ini, section, c.values);
    changed = true;
  }
  std::string error;
  if (changed) p.ports.files->Write(path, ini.Text(), error);
}

}  // namespace

void StartAllPlugins(Program& p) {
  // The boxes StartPlugin may show process messages, and a close request
  // handled there removes a photo: every photo still listed is started once,
  // with the position it has by then.
  for (TPluginDllInfo* rec : Snapshot(p)) {
    const int position = PositionOf(p, rec);
    if (position < 0) continue;
    try {
      StartPlugin(p, *rec, position, false, kThemeStartPos, kThemeStartPos);
    } catch (...) {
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
  SaveTheme(p, p.cfg.curThemeName, false);
  RunningListChanged(p);
}

void RemovePlugin(Program& p, int index) {
  auto& list = p.lists.RunningPluginList;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return;
  TPluginDllInfo* rec = list[static_cast<size_t>(index)].get();

  try {
    CallExitPlugin(p, *rec, true);
    if (StillListed(p, rec)) FreeWidgetLibrary(p, *rec);
  } catch (...) {
    if (StillListed(p, rec)) {
      try {
        FreeWidgetLibrary(p, *rec);
      } catch (...) {
      }
      rec->DllHandle = 0;
    }
  }

  // Another request handled during the stop may have changed the list: find
  // the photo again, and leave it alone if that request removed it already.
  const int position = PositionOf(p, rec);
  if (position < 0) return;

  std::vector<CarriedSection> told;
  try {
    told = EraseSectionsForRemoval(p, static_cast<int>(list.size()), rec);
  } catch (...) {
  }
  list.erase(list.begin() + position);
  std::exception_ptr fault;
  try {
    SaveTheme(p, p.cfg.curThemeName, true);
  } catch (...) {
    fault = std::current_exception();
  }
  try {
    RestoreUnwrittenSections(p, told);
  } catch (...) {
  }
  RunningListChanged(p);
  if (fault) std::rethrow_exception(fault);
}

void ActivateAllPlugins(Program& p) {
  auto& list = p.lists.RunningPluginList;
  const size_t count = list.size();
  for (size_t i = 0; i < count; ++i) {
    if (i >= list.size()) continue;
    try {
      CallSetPluginAppActive(p, *list[i]);
    } catch (...) {
    }
    // A request handled here may remove photos: later positions are checked
    // against the list as it is then.
    try {
      p.ports.process->ProcessMessages();
    } catch (...) {
    }
  }
}

void DeactivateAllPlugins(Program& p) {
  auto& list = p.lists.RunningPluginList;
  for (size_t i = 0; i < list.size(); ++i) {
    try {
      CallSetPluginAppDeActive(p, *list[i]);
    } catch (...) {
    }
  }
}

}  // namespace lmf
