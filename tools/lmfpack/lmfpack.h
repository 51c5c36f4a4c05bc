// lmfpack: makes widget and theme packages and checks packages before they
// are shipped, with the host's own rules: its INI reader, its discovery of
// widgets, its theme sections and its installer's entry-name check.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "packages/install_plan.h"

namespace lmfpack {

// Exit codes.
inline constexpr int kDone = 0;
inline constexpr int kUsage = 1;
inline constexpr int kRefused = 2;

// Runs one command line (the arguments after the program's name). The
// listing goes to `out`, errors and warnings to `err`, each naming the file
// and the problem.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// What installing a package would do: the host's own install plan (folded
// as the file system folds Windows-1252 names), and one problem per entry the
// installer passes over or fails on.
struct PackageReport {
  lmf::InstallPlan plan;
  std::vector<std::string> errors;
};

// Reads the archive in `bytes` as the installer would; false when it is no
// ZIP archive at all.
bool ReadPackage(const std::string& bytes, bool widgetPackage, PackageReport& report);

}  // namespace lmfpack
