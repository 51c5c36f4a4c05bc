// The host's side of the widget DLL contract: loading a widget and calling
// its eight exports, with the host's reaction to a missing export, a failure
// result or a fault inside the call.
#pragma once

#include <stdexcept>
#include <string>

#include "settings/plugin_info.h"

namespace lmf {

struct Program;

// A fault inside a widget call that the calling operation, or failing that
// the top-level error handler, deals with.
class WidgetFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 32 lower-case hex digits a widget receives in InitPlugin.
std::string HostToken(Program& p);

// Loads the DLL and calls InitPlugin; the result becomes PluginID.
void StartPlugin(Program& p, TPluginDllInfo& info, int index, bool isNew, int left, int top);
void CallExitPlugin(Program& p, TPluginDllInfo& info, bool removing);
void CallConfigPlugin(Program& p, TPluginDllInfo& info);
// Throws WidgetFault for a fault inside the call.
void CallMaskPlugin(Program& p, TPluginDllInfo& info, bool showCase);
// Throws WidgetFault for a fault inside the call; the calling operation
// reports it.
void CallAlphaOutPlugin(Program& p, TPluginDllInfo& info, int level);
// Throws WidgetFault for a fault inside the call.
void CallChangePluginListNum(Program& p, TPluginDllInfo& info, int newIndex);
void CallSetPluginAppActive(Program& p, TPluginDllInfo& info);
void CallSetPluginAppDeActive(Program& p, TPluginDllInfo& info);

}  // namespace lmf
