// The registry values, file associations and web page that tie the host to
// the Windows shell.
#pragma once

namespace lmf {

struct AppValues;
struct Ports;
class Registry;
class Shell;

inline constexpr const char* kSkinsPageAddress = "https://www.lumifold.example/skins/";

void RegisterAppPath(const Ports& ports, const AppValues& app);
void RegisterFileTypes(const Ports& ports, const AppValues& app);
void SetAutoStart(Registry& registry, const AppValues& app, bool enabled);
void OpenSkinsPage(Shell& shell);

}  // namespace lmf
