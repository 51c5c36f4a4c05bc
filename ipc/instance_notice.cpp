/*
 * Passes an installed package's description path on to the running host; an empty path goes out as
 * a lone zero byte.
 */
#include "ipc/instance_notice.h"

#include "settings/UntPub.h"

namespace lmf {

void SendInstallNotice(Windows& windows, AppValues& app) {
  std::string buffer = app.PackageIniPath;
  buffer.push_back('\0');
  if (WindowHandle host = windows.FindMainWindow()) windows.SendCopyData(host, buffer);
  app.PackageIniPath.clear();
}

}  // namespace lmf
