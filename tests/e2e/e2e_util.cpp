#include "tests/e2e/e2e_util.h"

#include <fstream>
#include <sstream>

namespace lmf::e2e {

namespace {

struct FindCtx {
  DWORD pid;
  const char* cls;
  HWND found;
  int count;
  bool visibleOnly;
};

BOOL CALLBACK EnumFind(HWND wnd, LPARAM lp) {
  auto* ctx = reinterpret_cast<FindCtx*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid != ctx->pid) return TRUE;
  char cls[64] = {};
  GetClassNameA(wnd, cls, sizeof cls);
  if (lstrcmpiA(cls, ctx->cls) != 0) return TRUE;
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
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

void MakeFolders(const std::string& path) {
  for (size_t i = 3; i < path.size(); ++i)
    if (path[i] == '\\') CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
}

}  // namespace

std::string WinPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string out = "Z:" + path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string BuildDir() { return WinPath(LMF_BUILD_DIR) + "\\"; }

HostProcess::HostProcess(HostProcess&& o) noexcept : process_(o.process_), pid_(o.pid_) {
  o.process_ = nullptr;
  o.pid_ = 0;
}

HostProcess& HostProcess::operator=(HostProcess&& o) noexcept {
  if (this != &o) {
    Kill();
    process_ = o.process_;
    pid_ = o.pid_;
    o.process_ = nullptr;
    o.pid_ = 0;
  }
  return *this;
}

HostProcess::~HostProcess() { Kill(); }

bool HostProcess::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

HWND HostProcess::WaitForMainWindow(int ms) const {
  for (int waited = 0; waited <= ms; waited += 20) {
    if (HWND w = FindWindowOf(pid_, "TfrmMainLMF", false)) return w;
    if (!Running()) return nullptr;
    Sleep(20);
  }
  return nullptr;
}

bool HostProcess::WaitForMessageBox(MessageBoxInfo& box, int ms) const {
  for (int waited = 0; waited <= ms; waited += 20) {
    if (HWND w = FindWindowOf(pid_, "#32770", true)) {
      box.wnd = w;
      box.caption = WindowText(w);
      // The text of a message box is its static control with id 0xFFFF.
      HWND text = GetDlgItem(w, 0xFFFF);
      box.text = text ? WindowText(text) : std::string();
      return true;
    }
    if (!Running()) return false;
    Sleep(20);
  }
  return false;
}

int HostProcess::WaitExit(int ms) const {
  if (!process_ || WaitForSingleObject(process_, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

void HostProcess::Kill() {
  if (!process_) return;
  if (Running()) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
  process_ = nullptr;
}

void DismissMessageBox(const MessageBoxInfo& box, int id) {
  PostMessageA(box.wnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
  for (int i = 0; i < 250 && IsWindow(box.wnd); ++i) Sleep(20);
}

AppFolder::AppFolder(const std::string& name, const std::string& exeName) : exeName_(exeName) {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  dir_ = std::string(temp) + "lmf-e2e\\" + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
  RemoveTree(dir_);
  MakeFolders(dir_ + "plugins\\");
  MakeFolders(dir_ + "Res\\Dll\\");
  MakeFolders(dir_ + "Themes\\");
  CopyFileA((BuildDir() + "Lumifold.exe").c_str(), (dir_ + exeName_).c_str(), FALSE);
}

AppFolder::~AppFolder() { RemoveTree(dir_); }

void AppFolder::Write(const std::string& relative, const std::string& data) const {
  MakeFolders(dir_ + relative);
  std::ofstream(dir_ + relative, std::ios::binary) << data;
}

std::string AppFolder::Read(const std::string& relative) const {
  std::ifstream in(dir_ + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool AppFolder::Exists(const std::string& relative) const {
  return GetFileAttributesA((dir_ + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void AppFolder::CopyFromBuild(const std::string& buildRelative, const std::string& relative) const {
  MakeFolders(dir_ + relative);
  CopyFileA((BuildDir() + buildRelative).c_str(), (dir_ + relative).c_str(), FALSE);
}

HostProcess AppFolder::Start(const std::vector<std::string>& args) const {
  std::string cmd = "\"" + dir_ + exeName_ + "\"";
  for (const std::string& a : args) cmd += " \"" + a + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(), &si, &pi))
    return HostProcess();
  CloseHandle(pi.hThread);
  return HostProcess(pi.hProcess, pi.dwProcessId);
}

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
  if (lstrcmpiA(cls, q->cls) != 0 || (q->caption && WindowText(wnd) != q->caption)) return TRUE;
  q->found.push_back(wnd);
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
  SendInput(4, in, sizeof(INPUT));
}

void ClickAt(int x, int y, bool right) {
  SetCursorPos(x, y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
}

HWND FindHostWindow() { return FindWindowA("TfrmMainLMF", nullptr); }

int CountMainWindows(DWORD pid) {
  int count = 0;
  FindWindowOf(pid, "TfrmMainLMF", false, &count);
  return count;
}

}  // namespace lmf::e2e
