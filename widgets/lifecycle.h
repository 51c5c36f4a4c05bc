// Starting, adding, removing, fading and stopping the running photos.
#pragma once

namespace lmf {

struct Program;
struct TPluginDllInfo;

void StartAllPlugins(Program& p);
void StopAllPlugins(Program& p);
void FadeOutAllPlugins(Program& p);
void AddPlugin(Program& p, const TPluginDllInfo& source, int left, int top);
void RemovePlugin(Program& p, int index);
void ActivateAllPlugins(Program& p);
void DeactivateAllPlugins(Program& p);

}  // namespace lmf
