#include "ipc/package.h"

#include "settings/UntPub.h"

namespace lmf {

// Unpacking arrives with the package formats; until then no file is a package
// that can be installed, and start-up always goes on.
bool InstallPackage(Program& p, const std::string& /*path*/) {
  p.app.PackageIniPath.clear();
  return true;
}

}  // namespace lmf
