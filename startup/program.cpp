/*
 * Installs a package named on the command line before it asks whether another copy runs, so a
 * second copy does its own installing and then only informs the running host. The first copy goes
 * on to the main window and the message loop, whose result becomes the exit code.
 */
#include "startup/program.h"

#include "ipc/instance_notice.h"
#include "packages/package.h"
#include "settings/UntPub.h"
#include "startup/host.h"
#include "settings/message_boxes.h"
#include "settings/text.h"

namespace lmf {

int ProgramMain(Host& p, MainForm& form, const std::string& exePath, const std::vector<std::string>& args) {
  SetAppPaths(p.app, exePath);
  p.app.Title = kAppTitle;
  p.app.AppWindowHandle = p.ports.application->CreateAppWindow();

  ResolveInterruptedInstall(p.ports, p.app);

  // Cleared before the install, so a path that RunSecondInstance finds was set during this run.
  p.app.PackageIniPath.clear();
  if (!args.empty()) {
    p.app.PackageArgPath = args[0];
    if (!InstallPackage(p.ports, p.app, p.app.PackageArgPath)) return 0;
  }

  bool existed = false;
  p.ports.application->CreateInstanceMutex(kMutexName, existed);
  // From here on a single copy continues; the other leaves before any main window is made.
  if (existed) {
    RunSecondInstance(p);
    return 0;
  }

  try {
    if (!p.ports.application->CreateMainWindow(form)) return 0;
    return p.ports.application->Run();
  } catch (...) {
    // An exception that escapes the message loop ends the program normally.
    TraceIgnored(p.ports, "Running the message loop");
    return 0;
  }
}

void RunSecondInstance(Host& p) {
  // A theme package ends the second copy silently, with neither notice nor message box.
  if (UpperAscii(ExtractFileExt(p.app.PackageArgPath)) == ".LMFTHEMEPKG") return;
  if (!p.app.PackageIniPath.empty() && p.ports.files->Exists(p.app.PackageIniPath)) {
    SendInstallNotice(*p.ports.windows, p.app);
    p.ports.application->CloseInstanceMutex();
    return;
  }
  if (WindowHandle host = p.ports.windows->FindMainWindow())
    p.ports.windows->Send(host, WM_HOST_SHOWTRAYICON, 0, 0);
  ShowMsgBox(*p.ports.prompts, BoxOwner::Application, "Lumifold is running.", kBoxInformation);
  p.ports.application->CloseInstanceMutex();
}

}  // namespace lmf
