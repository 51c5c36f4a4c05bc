/*
 * Drives a real host process from the outside, the way a user would. An AppFolder lays out a
 * folder with the exe, Start hands back a HostProcess that owns the process handle, and the window
 * helpers then find that process's windows by pid and class. Keys and clicks go in through
 * SendInput to whatever has the focus or lies under the cursor, so a caller waits for the right
 * window first. Results come back as window texts, as files in the folder and as the test widget's
 * log. Nothing here is notified of a change: waiting is polling with short sleeps.
 */
#include "tests/e2e/e2e_util.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "adapters/win32/win32_ports.h"

namespace lmf::e2e {

namespace {

// Carries the query into EnumFind and the answer back: the first three-way match of pid, class and
// visibility goes to found, while count goes on over the later ones. A null cls matches any class.
struct FindCtx {
  DWORD pid;
  const char* cls;
  HWND found;
  int count;
  bool visibleOnly;
};

// Returns TRUE even after a match, since stopping at the first one would leave the count at 1.
BOOL CALLBACK EnumFind(HWND wnd, LPARAM lp) {
  auto* ctx = reinterpret_cast<FindCtx*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid != ctx->pid) return TRUE;
  char cls[64] = {};
  GetClassNameA(wnd, cls, sizeof cls);
  if (ctx->cls && lstrcmpiA(cls, ctx->cls) != 0) return TRUE;
  if (ctx->visibleOnly && !IsWindowVisible(wnd)) return TRUE;
  ++ctx->count;
  if (!ctx->found) ctx->found = wnd;
  return TRUE;
}

HWND FindWindowOf(DWORD pid, const char* cls, bool visibleOnly, int* count = nullptr) {
  FindCtx ctx{pid, cls, nullptr, 0, visibleOnly};
  EnumWindows(EnumFind, reinterpret_cast<LPARAM>(&ctx));
  if (count) *count = ctx.count;
  return ctx.found;
}

std::string WindowText(HWND wnd) {
  char buf[4096] = {};
  GetWindowTextA(wnd, buf, sizeof buf);
  return buf;
}

// Deletes depth first, because a folder can only be removed once it is empty. The path must end in
// a backslash: the pattern and the names are appended to it directly.
void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = dir + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path + "\\");
      } else {
        // DeleteFile refuses a read-only file, so the attribute is cleared first.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(h, &fd));
    // An open search handle keeps the folder in use, so it is closed before the folder is removed.
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

// Creates every folder that a backslash closes, from the top down; what follows the last backslash
// counts as a file name. "C:\a\b\x.ini" makes C:\a and then C:\a\b. The scan starts at 3 to step
// over "C:\". A folder that exists already just makes its call fail, which is ignored.
void MakeFolders(const std::string& path) {
  for (size_t i = 3; i < path.size(); ++i)
    if (path[i] == '\\') CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
}

}  // namespace

std::string WinPath(const std::string& path) {
  // A path with a leading slash comes from a Unix build tree, and Wine shows the root of that
  // tree's file system as drive Z:.
  if (path.empty() || path[0] != '/') return path;
  std::string out = "Z:" + path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string BuildDir() { return WinPath(LMF_BUILD_DIR) + "\\"; }

// The source is emptied so that one object owns the handle; its destructor then finds nothing to
// kill.
HostProcess::HostProcess(HostProcess&& o) noexcept : process_(o.process_), pid_(o.pid_) {
  o.process_ = nullptr;
  o.pid_ = 0;
}

HostProcess& HostProcess::operator=(HostProcess&& o) noexcept {
  if (this != &o) {
    // The process held so far is stopped, not leaked. In host = app.Start() the new process is
    // already running by then, so a caller who needs the old one gone first calls Kill itself.
    Kill();
    process_ = o.process_;
    pid_ = o.pid_;
    o.process_ = nullptr;
    o.pid_ = 0;
  }
  return *this;
}

HostProcess::~HostProcess() { Kill(); }

// A wait of 0 ms only asks: a process handle is signalled once the process has ended, so a timeout
// means it still runs.
bool HostProcess::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

HWND HostProcess::WaitForMainWindow(int ms) const {
  if (!process_) {
    std::fprintf(stderr, "no host process to wait for: it could not be started\n");
    return nullptr;
  }
  // Counts only the sleeps, so the real wait can be somewhat longer. With ms = 0 it still looks
  // once.
  for (int waited = 0; waited <= ms; waited += 20) {
    // Hidden windows count too: the host's main window may exist long before its options are
    // shown.
    if (HWND w = FindWindowOf(pid_, "TfrmMainLMF", false)) return w;
    // A host that has ended will never show a window, so the reason is printed now instead of
    // waiting out the time.
    if (!Running()) {
      DWORD code = 0;
      GetExitCodeProcess(process_, &code);
      // Another copy holding the instance mutex ends a host at once, with 0.
      HANDLE other = OpenMutexA(SYNCHRONIZE, FALSE, "Lumifold");
      std::fprintf(stderr, "host %lu ended (exit code 0x%lx) before its main window%s\n", pid_, code,
                   other ? "; another copy holds the instance mutex" : "");
      if (other) CloseHandle(other);
      return nullptr;
    }
    Sleep(20);
  }
  return nullptr;
}

// Takes the first visible dialog of the process, whatever its caption; the caller checks box.
// Gives up early when the process ends, and box is then left as it was.
bool HostProcess::WaitForMessageBox(MessageBoxInfo& box, int ms) const {
  for (int waited = 0; waited <= ms; waited += 20) {
    if (HWND w = FindWindowOf(pid_, "#32770", true)) {
      box.wnd = w;
      box.caption = WindowText(w);
      // The text of a message box is its static control with id 0xFFFF.
      HWND text = GetDlgItem(w, 0xFFFF);
      box.text = text ? WindowText(text) : std::string();
      wchar_t wide[4096] = {};
      if (text) GetWindowTextW(text, wide, 4096);
      box.textW = wide;
      return true;
    }
    if (!Running()) return false;
    Sleep(20);
  }
  return false;
}

// Also -1 when there is no process, which includes one stopped by Kill, as that closes the handle.
int HostProcess::WaitExit(int ms) const {
  if (!process_ || WaitForSingleObject(process_, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

// May be called repeatedly: a null process_ marks that nothing is left to stop. pid_ keeps its old
// value.
void HostProcess::Kill() {
  if (!process_) return;
  if (Running()) {
    TerminateProcess(process_, 99);
    // TerminateProcess returns before the process is gone. Its exe and DLLs cannot be deleted
    // until then, and the folder is often removed next.
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
  process_ = nullptr;
}

void DismissMessageBox(const MessageBoxInfo& box, int id) {
  PostMessageA(box.wnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
  // Up to 250 looks 20 ms apart, about 5 seconds; a box still open after that is not reported.
  for (int i = 0; i < 250 && IsWindow(box.wnd); ++i) Sleep(20);
}

// The name "gallery" in process 1234 gives %TEMP%\lmf-e2e\gallery-1234\. The process id keeps
// parallel test runs apart; tests of one run that use the same name share the path, so what is
// left there is removed first.
AppFolder::AppFolder(const std::string& name, const std::string& exeName) : exeName_(exeName) {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  dir_ = std::string(temp) + "lmf-e2e\\" + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
  RemoveTree(dir_);
  // The closing backslash matters: without it MakeFolders would take the last part for a file
  // name.
  MakeFolders(dir_ + "plugins\\");
  MakeFolders(dir_ + "Res\\Dll\\");
  MakeFolders(dir_ + "Themes\\");
  // A folder just emptied may refuse a new file for a moment.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (CopyFileA((BuildDir() + "Lumifold.exe").c_str(), (dir_ + exeName_).c_str(), FALSE)) return;
    Sleep(100);
  }
  std::fprintf(stderr, "Lumifold.exe could not be copied to %s (error %lu)\n", dir_.c_str(), GetLastError());
}

// The exe of a running host cannot be deleted, so a HostProcess is declared after its AppFolder,
// as in the Gallery fixture: members are destroyed in reverse order.
AppFolder::~AppFolder() { RemoveTree(dir_); }

void AppFolder::Write(const std::string& relative, const std::string& data) const {
  MakeFolders(dir_ + relative);
  // Binary mode keeps "\r\n" as given. An existing file is replaced, and the temporary stream
  // closes it at the end of the statement, before a host can read it.
  std::ofstream(dir_ + relative, std::ios::binary) << data;
}

std::string AppFolder::Read(const std::string& relative) const {
  std::ifstream in(dir_ + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool AppFolder::Exists(const std::string& relative) const {
  // True for a folder as well as for a file.
  return GetFileAttributesA((dir_ + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void AppFolder::CopyFromBuild(const std::string& buildRelative, const std::string& relative) const {
  MakeFolders(dir_ + relative);
  CopyFileA((BuildDir() + buildRelative).c_str(), (dir_ + relative).c_str(), FALSE);
}

HostProcess AppFolder::Start(const std::vector<std::string>& args) const {
  // The exe's path is quoted because CreateProcess gets no separate application name and would
  // otherwise split the line at a blank.
  std::string cmd = "\"" + dir_ + exeName_ + "\"";
  for (const std::string& a : args) cmd += " \"" + a + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  bool started = false;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    started = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(), &si, &pi);
    if (!started) {
      std::fprintf(stderr, "CreateProcess %s failed (error %lu)\n", cmd.c_str(), GetLastError());
      Sleep(200);
    }
  }
  if (!started) return HostProcess();
  // Only the process handle is kept; HostProcess closes it.
  CloseHandle(pi.hThread);
  return HostProcess(pi.hProcess, pi.dwProcessId);
}

// A log line is the call and its arguments, parted by tabs: "InitPlugin", "IsNew=0", "Index=0"
// gives the call InitPlugin with two entries in args.
std::vector<WidgetCall> ReadWidgetLog(const AppFolder& app, const std::string& relative) {
  std::vector<WidgetCall> calls;
  std::istringstream in(app.Read(relative));
  std::string raw;
  while (std::getline(in, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.empty()) continue;
    WidgetCall c;
    std::istringstream parts(raw);
    std::string part;
    std::getline(parts, c.call, '\t');
    while (std::getline(parts, part, '\t')) {
      size_t eq = part.find('=');
      // Splits at the first '=', so a value may contain more of them. A part without one becomes a
      // key with an empty value, and a repeated key keeps its last value.
      c.args[part.substr(0, eq)] = eq == std::string::npos ? std::string() : part.substr(eq + 1);
    }
    calls.push_back(c);
  }
  return calls;
}

std::vector<WidgetCall> CallsNamed(const std::vector<WidgetCall>& calls, const std::string& call) {
  std::vector<WidgetCall> out;
  for (const WidgetCall& c : calls)
    if (c.call == call) out.push_back(c);
  return out;
}

bool HostAnswers(HWND main, int ms) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(ms), &answer) != 0;
}

// The condition is asked again and again, so it must bear repeated calls. With ms = 100 it is
// asked at 0, 50 and 100 ms; the last call after the loop catches what came true during the final
// sleep.
bool WaitFor(const std::function<bool()>& done, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    Sleep(50);
  }
  return done();
}

HWND FindProcessWindow(DWORD pid, const char* cls, bool visibleOnly) { return FindWindowOf(pid, cls, visibleOnly); }

namespace {

struct ChildQuery {
  const char* cls;
  const char* caption;  // nullptr: any
  std::vector<HWND> found;
  bool all;
};

BOOL CALLBACK FindChildProc(HWND wnd, LPARAM lp) {
  auto* q = reinterpret_cast<ChildQuery*>(lp);
  char cls[64] = {};
  GetClassNameA(wnd, cls, sizeof cls);
  // The class is compared without regard to case, the caption exactly.
  if (lstrcmpiA(cls, q->cls) != 0 || (q->caption && WindowText(wnd) != q->caption)) return TRUE;
  q->found.push_back(wnd);
  // FALSE ends the enumeration at the first match, for FindChild; FindChildren needs it to go on.
  return q->all ? TRUE : FALSE;
}

}  // namespace

HWND FindChild(HWND root, const char* cls, const char* caption) {
  ChildQuery q{cls, caption, {}, false};
  EnumChildWindows(root, FindChildProc, reinterpret_cast<LPARAM>(&q));
  return q.found.empty() ? nullptr : q.found.front();
}

std::vector<HWND> FindChildren(HWND root, const char* cls) {
  ChildQuery q{cls, nullptr, {}, true};
  EnumChildWindows(root, FindChildProc, reinterpret_cast<LPARAM>(&q));
  return q.found;
}

// The keys go to the window that has the focus at that moment, so the caller makes sure of it
// first.
void Press(std::initializer_list<WORD> keys) {
  for (WORD vk : keys) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
    Sleep(30);
  }
}

void Chord(WORD modifier, WORD key) {
  INPUT in[4] = {};
  for (INPUT& i : in) i.type = INPUT_KEYBOARD;
  in[0].ki.wVk = modifier;
  in[1].ki.wVk = key;
  in[2].ki.wVk = key;
  in[2].ki.dwFlags = KEYEVENTF_KEYUP;
  in[3].ki.wVk = modifier;
  in[3].ki.dwFlags = KEYEVENTF_KEYUP;
  // One call for the four events, so no other input can come between the modifier and the key.
  SendInput(4, in, sizeof(INPUT));
}

void ClickAt(int x, int y, bool right) {
  // The button events carry no position of their own; they act where the cursor stands.
  SetCursorPos(x, y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
}

void SideClickAt(int x, int y) {
  SetCursorPos(x, y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_XDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_XUP;
  // XDOWN and XUP stand for either side button, so both events must say which one.
  in[0].mi.mouseData = in[1].mi.mouseData = XBUTTON1;
  SendInput(2, in, sizeof(INPUT));
}

// Copies the screen, not the window: anything lying over the area is in the picture too.
void SaveScreenPng(const RECT& area, const std::string& path) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, area.left, area.top, SRCCOPY);
  // The bitmap must be out of the device context before GDI+ may use it.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  {
    Gdiplus::Bitmap shot(bmp, nullptr);
    const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    shot.Save(std::wstring(path.begin(), path.end()).c_str(), &png, nullptr);
  }
  DeleteObject(bmp);
}

HWND FindHostWindow() { return FindWindowA("TfrmMainLMF", nullptr); }

int CountMainWindows(DWORD pid) { return CountProcessWindows(pid, "TfrmMainLMF", false); }

int CountProcessWindows(DWORD pid, const char* cls, bool visibleOnly) {
  int count = 0;
  FindWindowOf(pid, cls, visibleOnly, &count);
  return count;
}

// The window is looked for among hidden ones too. If none turns up within WaitFor's default time,
// nothing is posted, and the caller notices only by the menu that does not come.
void TrayMouse(DWORD pid, UINT mouseMessage) {
  HWND tray = nullptr;
  WaitFor([&] { return (tray = FindWindowOf(pid, win32::kTrayWindowClass, false)) != nullptr; });
  if (tray) PostMessageA(tray, win32::kTrayCallbackMessage, win32::kTrayIconId, mouseMessage);
}

// #32768 is the system's class for popup menus. The two waits may take up to ms each, and the menu
// is returned even when the foreground did not change in time.
HWND WaitForPopupMenu(DWORD pid, int ms) {
  HWND menu = nullptr;
  WaitFor([&] { return (menu = FindWindowOf(pid, "#32768", true)) != nullptr; }, ms);
  // Keys reach the menu once its process has the foreground.
  if (menu) WaitFor([&] {
      DWORD owner = 0;
      GetWindowThreadProcessId(GetForegroundWindow(), &owner);
      return owner == pid;
    }, ms);
  return menu;
}

// A failure comes back as a single line of text, so a test that compares the outline shows the
// reason in its message.
std::vector<std::string> OpenMenuOutline(const AppFolder& app, DWORD pid, const std::vector<std::string>& widgets) {
  constexpr UINT kDumpMenuMessage = WM_APP + 10;  // see tests/widgets/test_widget.cpp
  HWND popup = WaitForPopupMenu(pid);
  HWND photo = FindWindowOf(pid, "LmfTestWidget", false);
  if (!popup || !photo) return {"no menu or no photo"};
  auto items = [&](const std::string& widget) {
    return CallsNamed(ReadWidgetLog(app, "Res\\Dll\\" + widget + ".log"), "MenuItem");
  };
  std::vector<size_t> before;
  // The logs may hold items of earlier menus. Their lengths now mark where this menu begins: with
  // 3 before and 8 after, items 3 to 7 are its own.
  for (const std::string& w : widgets) before.push_back(items(w).size());
  // Sent, not posted: the call returns once the widget has dealt with it, so the logs can be read
  // straight after.
  if (SendMessageA(photo, kDumpMenuMessage, 0, reinterpret_cast<LPARAM>(popup)) <= 0) return {"menu unreadable"};
  std::vector<std::string> lines;
  // The photo that answered logged the menu; the others' logs did not grow.
  for (size_t k = 0; k < widgets.size(); ++k) {
    auto logged = items(widgets[k]);
    for (size_t i = before[k]; i < logged.size(); ++i) {
      auto& a = logged[i].args;
      if (a["OwnerDraw"] != "1") lines.push_back("not owner-drawn:");
      // Level=1, Caption=Clock, Checked=1 becomes "  Clock [x]". Level has to be a number, as
      // stoul throws on anything else.
      lines.push_back(std::string(2 * std::stoul(a["Level"]), ' ') + (a["Separator"] == "1" ? "-" : a["Caption"]) +
                      (a["Checked"] == "1" ? " [x]" : ""));
    }
  }
  return lines;
}

// Searches the windows of every process, so the class and caption must be enough to tell the
// wanted one.
HWND WaitForWindow(const char* cls, const char* caption, int ms) {
  HWND found = nullptr;
  WaitFor([&] { return (found = FindWindowA(cls, caption)) != nullptr && IsWindowVisible(found); }, ms);
  return found;
}

void TypeInto(HWND edit, const std::string& text) {
  // Selects the whole text, so the first character replaces it. Posted messages keep their order,
  // but the edit box may not have handled them yet when this returns.
  PostMessageA(edit, EM_SETSEL, 0, -1);
  for (char c : text) PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
}

bool ChooseFile(const char* title, const std::string& name, std::string* proposed) {
  HWND dlg = WaitForWindow("#32770", title);
  if (!dlg) return false;
  HWND box = GetDlgItem(dlg, 0x47C);  // cmb13, the file name combo box
  if (!box) box = GetDlgItem(dlg, 0x480);  // edt1
  if (!box) return false;
  if (proposed) {
    // Asked, not read: GetWindowText does not ask another process's controls.
    char text[MAX_PATH] = {};
    SendMessageA(box, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    *proposed = text;
  }
  SetWindowTextA(box, name.c_str());
  // Posted so that the test is not held up by whatever the dialog does on OK. True means the press
  // was delivered, not that the dialog accepted the name.
  return PostMessageA(dlg, WM_COMMAND, IDOK, 0) != FALSE;
}

std::string WindowPlace(HWND wnd) {
  // Stays zero when the window is gone, which gives "0,0,0,0".
  RECT r{};
  GetWindowRect(wnd, &r);
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

}  // namespace lmf::e2e
