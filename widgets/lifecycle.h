// Starting, adding, removing, fading and stopping the running photos.
#pragma once

#include <functional>

namespace lmf {

struct Program;
struct TPluginDllInfo;

void StartAllPlugins(Program& p);
// StartAllPlugins with `leftOut` (when not null) not started, and `before`
// run before each photo starts.
void StartAllPlugins(Program& p, const TPluginDllInfo* leftOut,
                     const std::function<void(const TPluginDllInfo&)>& before);
void StopAllPlugins(Program& p);
void FadeOutAllPlugins(Program& p);
void AddPlugin(Program& p, const TPluginDllInfo& source, int left, int top);
void RemovePlugin(Program& p, int index);
void ActivateAllPlugins(Program& p);
void DeactivateAllPlugins(Program& p);

}  // namespace lmf
