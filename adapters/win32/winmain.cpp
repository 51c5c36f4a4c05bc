// The program's entry: starts GDI+ for the widgets, wires the Win32 ports to
// the host and runs the start sequence.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "adapters/win32/win32_ports.h"
#include "adapters/libzip/zip_libzip.h"
#include "settings/UntPub.h"
#include "startup/program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Widgets rely on a GDI+ session of the host process; the host itself draws nothing with it.
  Gdiplus::GdiplusStartupInput gdiplusInput;
  ULONG_PTR gdiplusToken = 0;
  Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

  lmf::Program program;
  lmf::win32::Win32Files files;
  lmf::win32::Win32WidgetLibraries widgets;
  lmf::win32::Win32Prompts prompts(program.app);
  lmf::win32::Win32Registry registry;
  lmf::win32::Win32Shell shell(program.app);
  lmf::win32::Win32System system;
  lmf::win32::Win32Windows windows;
  lmf::win32::Win32Process process;
  lmf::win32::Win32TrayIcon tray;
  lmf::win32::Win32HotKeys hotkeys;
  lmf::win32::Win32Downloads downloads;
  lmf::win32::Win32Application application(instance);
  lmf::win32::Win32Dialogs dialogs(program.app);
  lmf::LibZip zip;
  lmf::win32::Win32Menus menus;
  lmf::win32::Win32Overlay overlay(program.app);
  lmf::win32::Win32CrashNotes crash;

  lmf::Ports& ports = program.ports;
  ports.files = &files;
  ports.widgets = &widgets;
  ports.prompts = &prompts;
  ports.registry = &registry;
  ports.shell = &shell;
  ports.system = &system;
  ports.windows = &windows;
  ports.process = &process;
  ports.tray = &tray;
  ports.hotkeys = &hotkeys;
  ports.downloads = &downloads;
  ports.application = &application;
  ports.dialogs = &dialogs;
  ports.zip = &zip;
  ports.options = &application.Options();
  process.SetOptionsWindow(&application.Options());
  ports.menus = &menus;
  ports.overlay = &overlay;
  ports.crash = &crash;

  char exePath[MAX_PATH * 2] = {};
  GetModuleFileNameA(nullptr, exePath, sizeof exePath);
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);

  int code = lmf::ProgramMain(program, exePath, args);
  Gdiplus::GdiplusShutdown(gdiplusToken);
  return code;
}
