/*
 * Decides from a description of the front window whether photos hide, and on which monitor.
 * PhotosToHide passes over photos and shell windows, then tries the listed programs, the window's
 * rectangle and the shell's word in that order; the first that holds decides. The answer depends
 * on the arguments alone.
 */
#include "desktop/full_screen.h"

#include "desktop/show_desktop.h"
#include "settings/text.h"

namespace lmf {

namespace {

bool IsShellOrDesktop(const std::string& className) {
  for (const char* shell :
       {kTaskbarClass, kSecondaryTaskbarClass, kProgmanClass, kWorkerWClass, kDesktopWindowClass})
    if (className == shell) return true;
  return false;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool CoversItsMonitor(const FrontWindow& front, const std::vector<Monitor>& monitors, int* monitor) {
  if (!front.visible || front.minimised || front.isPhoto || IsShellOrDesktop(front.className)) return false;
  if (front.maximised && front.titleBar) return false;
  const int index = MonitorOf(front.rect, monitors);
  // The index is tested first, as -1 would read outside the list. The window may reach past the
  // monitor: -8,-8,1928,1088 covers 0,0,1920,1080.
  if (index < 0 || !front.rect.Contains(monitors[static_cast<size_t>(index)].rect)) return false;
  if (monitor) *monitor = index;
  return true;
}

bool ProgramListed(const std::string& exePath, const std::vector<std::string>& programs) {
  // Compared as the file system compares names.
  const std::string name = UpperWindows1252(Trim(FileNameOf(exePath)));
  // Without this, a program whose name is not known would match a blank entry in the list.
  if (name.empty()) return false;
  for (const std::string& program : programs)
    if (UpperWindows1252(Trim(FileNameOf(program))) == name) return true;
  return false;
}

HideDecision PhotosToHide(const FrontWindow& front, const std::vector<Monitor>& monitors, ShellState shell,
                          bool hideForFullScreen, const std::vector<std::string>& programs) {
  if (front.isPhoto || IsShellOrDesktop(front.className)) return {};
  // Comes before the setting is looked at, so a listed program hides every photo even with
  // hideForFullScreen off.
  if (ProgramListed(front.exePath, programs)) return {true, -1};
  if (!hideForFullScreen) return {};
  int monitor = -1;
  if (CoversItsMonitor(front, monitors, &monitor)) return {true, monitor};
  if (shell == ShellState::FullScreen && front.visible && !front.minimised) {
    monitor = MonitorOf(front.rect, monitors);
    // A -1 passed on here would mean every photo.
    if (monitor >= 0) return {true, monitor};
  }
  return {};
}

}  // namespace lmf
