// Any bytes installed as a widget package: no crash, and nothing is written
// anywhere but below the application folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "packages/package.h"
#include "settings/text.h"
#include "tests/fakes/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lmf::test::FakeHost h;
  const std::string package = "C:\\PKG\\f.LMFWidget";
  h.files.Put(package, std::string(reinterpret_cast<const char*>(data), size));
  bool ok = lmf::InstallPackage(h.p.ports, h.p.app, package);
  if (!ok && !h.p.app.PackageIniPath.empty()) std::abort();
  if (!h.p.app.PackageIniPath.empty() && !h.files.Has(h.p.app.PackageIniPath)) std::abort();
  for (const std::string& path : h.files.Paths()) {
    std::string upper = lmf::UpperAscii(path);
    if (upper == "C:\\APP" || upper == "C:\\PKG" || upper == lmf::UpperAscii(package)) continue;
    if (upper.rfind("C:\\APP\\", 0) != 0) std::abort();
    std::string below = path.substr(7);
    // Every step is a plain name: no parent step, no stream, no second drive.
    if (below.find(':') != std::string::npos || below.find('/') != std::string::npos) std::abort();
    if (("\\" + below + "\\").find("\\..\\") != std::string::npos) std::abort();
  }
  return 0;
}
