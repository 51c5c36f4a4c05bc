// The widget record and the three program-wide lists that hold it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ports.h"

namespace lmf {

// One widget: an installed description or a running photo.
struct TPluginDllInfo {
  std::string IniPath;
  std::string Name;
  std::string Author;
  std::string Notes;
  std::int32_t Version = 0;
  std::string DllPath;
  ModuleHandle DllHandle = 0;
  std::string DllName;
  bool Visible = true;
  std::int32_t PluginID = 0;
  // A running photo's faults caught in its calls since it started, and the
  // last of them ("access violation in ConfigPlugin").
  int Faults = 0;
  std::string LastFault;
};

// InstalledPluginList owns the installed records and VisiblePluginList shares
// some of them; RunningPluginList owns one separate record per running photo,
// and a record's position there is the photo's index everywhere.
struct PluginLists {
  std::vector<std::unique_ptr<TPluginDllInfo>> InstalledPluginList;
  std::vector<TPluginDllInfo*> VisiblePluginList;
  std::vector<std::unique_ptr<TPluginDllInfo>> RunningPluginList;

  // The shared list goes first so it never points at destroyed records.
  void ClearInstalled() {
    VisiblePluginList.clear();
    InstalledPluginList.clear();
  }
};

}  // namespace lmf
