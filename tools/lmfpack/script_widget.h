// lmfpack widget --script: a script widget's skin folder packed with the
// script widget runtime as its DLL, after checking that its Lua compiles.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lmfpack {

// Whether `args` ("widget", "--script", ...) asks for a script widget.
bool IsScriptWidgetCommand(const std::vector<std::string>& args);

// Lua text `source` compiled (not run) as the runtime compiles it: "" when
// it compiles, else the compiler's message with the file and line.
std::string CompileLua(const std::string& source, const std::string& name);

// Checks the folder's scripts, then hands over to `widget` (the ordinary
// widget command) with the runtime as --dll: the one given with --dll, or
// the one beside lmfpack (ScriptWidget.dll for --host x86, ScriptWidget-x64.dll
// for --host x64). Exit codes as Run's.
int ScriptWidget(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 int (*widget)(const std::vector<std::string>&, std::ostream&, std::ostream&));

}  // namespace lmfpack
