// lmfpack: makes widget and theme packages and checks packages before they
// are shipped, with the host's own rules: its INI reader, its discovery of
// widgets, its theme sections and its installer's entry-name check.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lmfpack {

// Exit codes.
inline constexpr int kDone = 0;
inline constexpr int kUsage = 1;
inline constexpr int kRefused = 2;

// Runs one command line (the arguments after the program's name). The
// listing goes to `out`, errors and warnings to `err`, each naming the file
// and the problem.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// What installing a package would do, as the host's installer decides it.
struct InstallPlan {
  std::vector<std::string> folders;  // below the application folder, ending in "\"
  std::vector<std::string> files;    // below the application folder
  std::string iniPath;               // the FRIMLET.ini that becomes PackageIniPath, "" for none
  std::vector<std::string> refused;  // one problem per entry the installer passes over or fails on
};

// Reads the archive in `bytes` as the installer would; false when it is no
// ZIP archive at all.
bool PlanInstall(const std::string& bytes, bool widgetPackage, InstallPlan& plan);

}  // namespace lmfpack
