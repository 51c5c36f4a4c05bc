// End-to-end test support: a fresh application folder per test, the host
// started as a real process under Windows (wine64 here), and its boxes.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace lmf::e2e {

// "/work/build/x" -> "Z:\work\build\x"; Windows paths are returned unchanged.
std::string WinPath(const std::string& path);
// The build folder of the test build (where Lumifold.exe lies).
std::string BuildDir();
// a-z upper-cased, as the host upper-cases AppDir.
std::string Upper(std::string s);

struct MessageBoxInfo {
  HWND wnd = nullptr;
  std::string caption;
  std::string text;
  std::wstring textW;  // the text as the box holds it, in Unicode
};

class HostProcess {
 public:
  HostProcess() = default;
  HostProcess(HANDLE process, DWORD pid) : process_(process), pid_(pid) {}
  HostProcess(HostProcess&& o) noexcept;
  HostProcess& operator=(HostProcess&& o) noexcept;
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
  ~HostProcess();

  DWORD pid() const { return pid_; }
  HANDLE handle() const { return process_; }
  bool Started() const { return process_ != nullptr; }
  bool Running() const;
  // The process's top-level window of class TfrmMainLMF, waiting up to `ms`.
  HWND WaitForMainWindow(int ms = 10000) const;
  // A message box (#32770) of this process, waiting up to `ms`.
  bool WaitForMessageBox(MessageBoxInfo& box, int ms = 10000) const;
  // The exit code, or -1 when it has not ended within `ms`.
  int WaitExit(int ms = 10000) const;
  void Kill();

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// Presses a button of the box (IDOK by default) and waits until it is gone.
void DismissMessageBox(const MessageBoxInfo& box, int id = IDOK);

// A fresh application folder below %TEMP% with plugins\, Res\Dll\ and
// Themes\ and a copy of Lumifold.exe; removed with every file in it when the
// object goes, after the hosts it started have been stopped.
class AppFolder {
 public:
  explicit AppFolder(const std::string& name, const std::string& exeName = "Lumifold.exe");
  ~AppFolder();

  const std::string& Dir() const { return dir_; }  // trailing backslash, case as created
  std::string Path(const std::string& relative) const { return dir_ + relative; }
  void Write(const std::string& relative, const std::string& data) const;
  std::string Read(const std::string& relative) const;  // "" when missing
  bool Exists(const std::string& relative) const;
  // Copies a file of the build folder (e.g. "test-widgets\widget.dll") in.
  void CopyFromBuild(const std::string& buildRelative, const std::string& relative) const;

  // Starts the exe of this folder with the arguments (each quoted).
  HostProcess Start(const std::vector<std::string>& args = {}) const;

 private:
  std::string dir_;
  std::string exeName_;
};

// One call the test widget logged: the export's name and its arguments.
struct WidgetCall {
  std::string call;
  std::map<std::string, std::string> args;
};
// Every call in the test widget's log `relative` (e.g. "Res\Dll\clock.log").
std::vector<WidgetCall> ReadWidgetLog(const AppFolder& app, const std::string& relative);
// The calls of one export among `calls`.
std::vector<WidgetCall> CallsNamed(const std::vector<WidgetCall>& calls, const std::string& call);

// Polls `done` every 50 ms for up to `ms`; its last answer.
bool WaitFor(const std::function<bool()>& done, int ms = 10000);
// Sends the host window a message that does nothing and waits for the answer:
// once it comes, the host has handled every message posted to it before.
bool HostAnswers(HWND main, int ms = 10000);

// The window's screen rectangle as "left,top,right,bottom".
std::string WindowPlace(HWND wnd);

// A top-level window of class `cls` of process `pid`; nullptr when none.
HWND FindProcessWindow(DWORD pid, const char* cls, bool visibleOnly);
// How many top-level windows of class `cls` (nullptr: of any class) process `pid` has.
int CountProcessWindows(DWORD pid, const char* cls, bool visibleOnly);

// The first window of the class (and caption; nullptr: any) anywhere below
// `root`, as a screen reader finds a control.
HWND FindChild(HWND root, const char* cls, const char* caption = nullptr);
// Every window of the class below `root`, in their order.
std::vector<HWND> FindChildren(HWND root, const char* cls);

// Presses and releases the keys in order, as the keyboard would.
void Press(std::initializer_list<WORD> keys);
// A chord: the modifier held while the key goes down and up.
void Chord(WORD modifier, WORD key);
// A click of the left (or right) mouse button at the screen point.
void ClickAt(int x, int y, bool right = false);
// A click of the first side (X) button at the screen point.
void SideClickAt(int x, int y);

// Saves what the screen shows in `area` (screen coordinates) as a PNG file;
// GDI+ must be started in the calling process.
void SaveScreenPng(const RECT& area, const std::string& path);

// Finds the running host the way a second copy does.
HWND FindHostWindow();
// Every top-level window of class TfrmMainLMF of process `pid`.
int CountMainWindows(DWORD pid);

// ---- The tray menu and the dialogs, as a user meets them -------------------

// Posts the tray icon's mouse message `mouseMessage` (WM_RBUTTONDOWN ...) to
// the host's tray icon window, as the shell does.
void TrayMouse(DWORD pid, UINT mouseMessage);
// The open popup menu of process `pid`, once it takes keys, waiting up to
// `ms`; nullptr when none.
HWND WaitForPopupMenu(DWORD pid, int ms = 10000);

// The open menu as lines, read inside the host by a running photo of the test
// widget (installed under the names `widgets`): submenu items indented by two
// blanks, "-" a separator, " [x]" a check mark. Every item must be
// owner-drawn and still carry its caption.
std::vector<std::string> OpenMenuOutline(const AppFolder& app, DWORD pid, const std::vector<std::string>& widgets);

// A visible top-level window of class `cls` (and caption, when given).
HWND WaitForWindow(const char* cls, const char* caption, int ms = 10000);
// Types into an edit box as keys would: the selection is replaced.
void TypeInto(HWND edit, const std::string& text);
// Fills the file name box of the open or save dialog titled `title` and
// presses its OK button; false when there is no such dialog. The box's text
// before, when `proposed` is given.
bool ChooseFile(const char* title, const std::string& name, std::string* proposed = nullptr);

}  // namespace lmf::e2e
