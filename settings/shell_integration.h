// The registry values, file associations and web page that tie the host to
// the Windows shell.
#pragma once

namespace lmf {

struct Program;

inline constexpr const char* kSkinsPageAddress = "https://www.lumifold.example/skins/";

void RegisterAppPath(Program& p);
void RegisterFileTypes(Program& p);
void SetAutoStart(Program& p, bool enabled);
void OpenSkinsPage(Program& p);

}  // namespace lmf
