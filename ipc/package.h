// Packages opened from the shell.
#pragma once

#include <string>

namespace lmf {

struct Program;

// Installs the package named by `path` into AppDir. Returns whether start-up
// goes on: false only after an install error. A missing file or a file of
// another kind is left alone. Leaves PackageIniPath set for a widget package
// that holds a FRIMLET.ini.
bool InstallPackage(Program& p, const std::string& path);

}  // namespace lmf
