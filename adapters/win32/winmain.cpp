// The program's entry: starts GDI+ for the widgets, wires the Win32 ports to
// the host and runs the start sequence.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "adapters/win32/win32_ports.h"
#include "adapters/libzip/zip_libzip.h"
#include "adapters/win32/photo_desk_win32.h"
#include "settings/UntPub.h"
#include "startup/host.h"
#include "startup/program.h"
#include "ui/UntWidgetBar.h"

#include <cstring>
#include <string>

namespace {

// `wide` in the system's ANSI code page; false when a character has no
// spelling there (the conversion would put "?" in its place).
bool ToAnsi(const std::wstring& wide, std::string& ansi) {
  BOOL lossy = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
  if (n <= 0 || lossy) return false;
  ansi.assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, ansi.data(), n, nullptr, &lossy);
  ansi.resize(static_cast<size_t>(n - 1));
  return !lossy;
}

// The executable's path as the single-byte functions can use it: its long
// name, or, when the code page cannot spell that, its short name. False when
// neither is representable (a volume without short names); `wide` then holds
// the long name.
bool ExecutablePath(std::string& path, std::wstring& wide) {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  wide.assign(buffer.data(), n);
  if (ToAnsi(wide, path)) return true;
  const DWORD shortLength = GetShortPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  return shortLength > 0 && shortLength < buffer.size() && ToAnsi(std::wstring(buffer.data(), shortLength), path);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Every widget call runs on this thread, and a widget's stack overflow is
  // handled on what is left of its stack: keep room for that, so the fault
  // reaches the guard instead of ending the process (the exception record
  // of a processor with wide registers takes several kilobytes).
  ULONG guarantee = 64 * 1024;
  SetThreadStackGuarantee(&guarantee);
  // Widgets rely on a GDI+ session of the host process; the host itself draws nothing with it.
  Gdiplus::GdiplusStartupInput gdiplusInput;
  ULONG_PTR gdiplusToken = 0;
  Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

  lmf::Host program;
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
  lmf::win32::Win32Application application(instance, program);
  lmf::win32::Win32Dialogs dialogs(program.app);
  lmf::LibZip zip;
  lmf::win32::Win32Menus menus;
  lmf::win32::Win32Overlay overlay(program.app);
  lmf::win32::Win32CrashNotes crash;
  lmf::win32::Win32Crypto crypto;
  lmf::win32::Win32Desk desk(program.desk);
  lmf::win32::Win32Gallery gallery(instance, program);
  program.gallery = &gallery;
  application.SetGallery(&gallery);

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
  ports.crypto = &crypto;

  // Every path of the program is built on the executable's folder and handed
  // to widgets as single-byte text: it must be spelt without a "?".
  std::string exePath;
  std::wstring wideExePath;
  if (!ExecutablePath(exePath, wideExePath)) {
    const std::wstring folder = wideExePath.substr(0, wideExePath.find_last_of(L"\\"));
    const std::wstring text = L"Lumifold cannot run from this folder: " + folder +
                              L". Install it in a folder whose name uses only the characters of your system's "
                              L"language.";
    std::wstring title(lmf::kAppTitle, lmf::kAppTitle + std::strlen(lmf::kAppTitle));
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_ICONERROR | MB_OK | MB_TOPMOST);
    Gdiplus::GdiplusShutdown(gdiplusToken);
    return 1;
  }
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);

  lmf::TfrmMainLMF form(program);
  int code = lmf::ProgramMain(program, form, exePath, args);
  Gdiplus::GdiplusShutdown(gdiplusToken);
  return code;
}
