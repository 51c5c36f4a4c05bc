// The widget record, the owner of a photo's loaded widget DLL, and the lists
// of installed widgets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ports.h"

namespace lmf {

// A widget DLL loaded for one running photo. Each photo holds its own load,
// so a DLL shared by several photos stays in memory until the last of them
// lets go; the owner's end frees it, unless it was freed before.
class LoadedWidget {
 public:
  LoadedWidget() = default;
  LoadedWidget(WidgetLibraries& libraries, ModuleHandle module) : libraries_(&libraries), module_(module) {}
  ~LoadedWidget() { Free(); }
  LoadedWidget(LoadedWidget&& other) noexcept
      : libraries_(other.libraries_), module_(std::exchange(other.module_, 0)) {}
  LoadedWidget& operator=(LoadedWidget&& other) noexcept {
    if (this != &other) {
      Free();
      libraries_ = other.libraries_;
      module_ = std::exchange(other.module_, 0);
    }
    return *this;
  }
  LoadedWidget(const LoadedWidget&) = delete;
  LoadedWidget& operator=(const LoadedWidget&) = delete;

  ModuleHandle Handle() const { return module_; }
  explicit operator bool() const { return module_ != 0; }

  // Frees the DLL now; Ok when none was held. The handle is cleared first: a
  // free that faults has still dropped this photo's hold on the DLL, and
  // freeing it again would take the hold of another photo of the same DLL.
  CallResult Free() {
    const ModuleHandle module = std::exchange(module_, 0);
    if (module == 0 || !libraries_) return CallResult();
    return libraries_->Free(module);
  }

 private:
  WidgetLibraries* libraries_ = nullptr;
  ModuleHandle module_ = 0;
};

// What describes a widget: its FRIMLET.ini values and DLL paths.
struct WidgetDescription {
  std::string IniPath;
  std::string Name;
  std::string Author;
  std::string Notes;
  std::int32_t Version = 0;
  std::string DllPath;
  std::string DllName;
};

// One widget: an installed description or a running photo.
struct TPluginDllInfo : WidgetDescription {
  TPluginDllInfo() = default;
  explicit TPluginDllInfo(const WidgetDescription& description) : WidgetDescription(description) {}

  LoadedWidget DllHandle;  // a running photo's DLL; none for an installed widget
  bool Visible = true;
  std::int32_t PluginID = 0;
  // A running photo's top-level windows as far as the host knows them: the
  // one GetPluginWindow names, else those its InitPlugin made; none when
  // unknown (the host then leaves its windows alone).
  std::vector<WindowHandle> Windows;
  // A running photo's faults caught in its calls since it started, and the
  // last of them ("access violation in ConfigPlugin").
  int Faults = 0;
  std::string LastFault;
};

// InstalledPluginList owns the installed records and VisiblePluginList shares
// some of them. The running photos have an owner of their own (RunningPhotos).
struct PluginLists {
  std::vector<std::unique_ptr<TPluginDllInfo>> InstalledPluginList;
  std::vector<TPluginDllInfo*> VisiblePluginList;

  // The shared list goes first so it never points at destroyed records.
  void ClearInstalled() {
    VisiblePluginList.clear();
    InstalledPluginList.clear();
  }
};

}  // namespace lmf
