#include "ipc/instance_notice.h"

#include "settings/UntPub.h"

namespace lmf {

void SendInstallNotice(Program& p) {
  std::string buffer = p.app.PackageIniPath;
  buffer.push_back('\0');
  if (WindowHandle host = p.ports.windows->FindMainWindow()) p.ports.windows->SendCopyData(host, buffer);
  p.app.PackageIniPath.clear();
}

}  // namespace lmf
