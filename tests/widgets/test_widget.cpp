// The test widget: a real widget DLL built from the SDK, whose behaviour the
// end-to-end tests choose and whose calls they read back.
//
// Beside the DLL (whatever it is renamed to, say Res\Dll\clock.dll):
//   clock.cfg  read afresh at every call, an INI file:
//     [<Export>]  Result=<int>   what the export returns (InitPlugin: its
//                                PluginID; default 1, 2, ... per instance)
//                 Fault=<kind>   av | div0 | stack | cpp | raise, or own: a
//                                null-pointer write under an SEH frame of
//                                the widget's own, which handles it; or
//                                what no guard can catch: exit
//                                (ExitProcess), terminate (TerminateProcess),
//                                thread (a second thread corrupts a heap and
//                                faults, the call waits for it)
//     [DllMain]   AttachFault=<kind>, DetachFault=<kind>
//     [Actions]   WriteSection=0          do not write the theme section
//                 CloseAfterMs=<ms>       after InitPlugin, ask the host to
//                 CloseMode=send|post     remove this photo (default send)
//                 CloseStepMs=<ms>        instance n asks (n-1) * <ms> later
//                 ConfigBox=1             ConfigPlugin shows a message box of
//                                         its own and returns when it closes
//                 StayAfterExit=1         keep the window and the DLL loaded
//                                         after ExitPlugin
//                 ThreadFaultAfterMs=<ms> after InitPlugin, a thread of the
//                                         widget's corrupts a heap and faults
//                                         once <ms> have passed
//                 ThreadAbortAfterMs=<ms> likewise, a thread that calls abort()
//                 WatchFile=<name>        InitPlugin logs the file <name> of
//                                         the application folder as Watched=
//                                         (lines joined by "|", "-" if none)
//                 KillHostTimer=<id>      stop the host window's timer <id>
//                                         (we run on its thread), to measure
//                                         the host without it
//   clock.log  one line appended per call, tab-separated key=value pairs
//              after the export's name, with every argument as received.
//
// Posted kShowBoxMessage, a photo's window shows a message box of its own
// ("Test widget box") from its window procedure, and logs BoxClosed after.
//
// Sent kDumpMenuMessage with a popup menu window of the host (lParam), a
// photo's window logs every item of that menu, as the menu holds it:
//   MenuItem  Level=<depth> Caption=<string> Separator=0|1 Checked=0|1 OwnerDraw=0|1 Radio=0|1 Disabled=0|1
// Menus belong to their process, so only code inside the host can read them.
// Likewise kDumpToolTipsMessage with a tool-tip window of the host logs its tools:
//   ToolTip  Window=<tool's window> Id=<tool's id> Text=<text>
//
// Sent kUsageMessage, a photo's window answers what the host process holds,
// counted from inside (where the system's own counters return nothing, as
// under Wine, by walking the handle tables): wParam 0 GDI objects, 1 USER
// objects, 2 kernel handles, 3 private (committed) bytes in KiB.
//
// Build variants leave out InitPlugin, ExitPlugin or AlphaOutPlugin.
// Adding an action: read its key in ReadActions, act on it where it belongs.
#include <windows.h>
#include <commctrl.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "lumifold_section.h"
#include "lumifold_widget.h"

// A null-pointer write under an exception handler of the widget's own, as C
// widgets guard their risky code: the handler moves on past the write, and
// the function returns 1 when it did.
extern "C" {
int OwnGuardedWrite();
__attribute__((used)) int* volatile g_nullTarget = nullptr;
}
extern "C" char OwnGuardedWriteResume[];

extern "C" __attribute__((used)) EXCEPTION_DISPOSITION __cdecl OwnFrameHandler(EXCEPTION_RECORD* rec, void*,
                                                                                CONTEXT* context, void*) {
  if (rec->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  if (rec->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return ExceptionContinueSearch;
#if defined(_WIN64)
  context->Rip = reinterpret_cast<DWORD64>(OwnGuardedWriteResume);
  context->Rax = 1;
#else
  context->Eip = reinterpret_cast<DWORD>(OwnGuardedWriteResume);
  context->Eax = 1;
#endif
  return ExceptionContinueExecution;
}

#if defined(_WIN64)
asm(R"(
    .text
    .globl OwnGuardedWrite
    .globl OwnGuardedWriteResume
    .def OwnGuardedWrite; .scl 2; .type 32; .endef
    .seh_proc OwnGuardedWrite
OwnGuardedWrite:
    .seh_handler OwnFrameHandler, @except
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    xorl %eax, %eax
    movq g_nullTarget(%rip), %rcx
    movl $1, (%rcx)
OwnGuardedWriteResume:
    addq $40, %rsp
    ret
    .seh_endproc
)");
#else
// The frame is a registration record on the stack, linked in at fs:0.
asm(R"(
    .text
    .globl _OwnGuardedWrite
    .globl _OwnGuardedWriteResume
_OwnGuardedWrite:
    pushl $_OwnFrameHandler
    pushl %fs:0
    movl %esp, %fs:0
    xorl %eax, %eax
    movl _g_nullTarget, %ecx
    movl $1, (%ecx)
_OwnGuardedWriteResume:
    popl %ecx
    movl %ecx, %fs:0
    addl $4, %esp
    ret
)");
#endif

namespace {

HMODULE g_module = nullptr;
constexpr char kWindowClass[] = "LmfTestWidget";
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT kDumpMenuMessage = WM_APP + 10;
constexpr UINT kDumpToolTipsMessage = WM_APP + 11;
constexpr UINT kUsageMessage = WM_APP + 12;
constexpr UINT kShowBoxMessage = WM_APP + 13;
constexpr UINT_PTR kRaiseTimer = 2;

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string ModulePath() {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(g_module, path, sizeof path);
  return std::string(path, n);
}

std::string BesideDll(const char* ext) {
  std::string path = ModulePath();
  size_t dot = path.find_last_of('.');
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

std::string DllFileName() {
  std::string path = ModulePath();
  return path.substr(path.find_last_of("\\/") + 1);
}

bool ReadWhole(const std::string& path, std::string& data) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  data.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  std::fclose(f);
  return true;
}

// Our own small INI reader for the .cfg and FRIMLET.ini: the system's profile
// cache could hand us a stale copy of a file a test has just replaced.
using Section = std::map<std::string, std::string>;  // lower-cased key -> value
std::map<std::string, Section> ReadIni(const std::string& path) {
  std::map<std::string, Section> ini;
  std::string data;
  if (!ReadWhole(path, data)) return ini;
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::string line = Trim(data.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = &ini[Lower(Trim(line.substr(1, line.size() - 2)))];
    } else if (current) {
      size_t eq = line.find('=');
      if (eq != std::string::npos) (*current)[Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
  }
  return ini;
}

std::string Cfg(const char* section, const char* key, const std::string& def = std::string()) {
  auto ini = ReadIni(BesideDll(".cfg"));
  auto s = ini.find(Lower(section));
  if (s == ini.end()) return def;
  auto k = s->second.find(Lower(key));
  return k == s->second.end() ? def : k->second;
}

void Log(const std::string& line) {
  if (FILE* f = std::fopen(BesideDll(".log").c_str(), "ab")) {
    std::fprintf(f, "%s\r\n", line.c_str());
    std::fclose(f);
  }
}

std::string Field(const char* key, const std::string& value) { return std::string("\t") + key + "=" + value; }
std::string Field(const char* key, const char* value) { return Field(key, std::string(value ? value : "(null)")); }
std::string Field(const char* key, long long value) { return Field(key, std::to_string(value)); }
[[maybe_unused]] std::string Field(const char* key, HWND value) {
  return Field(key, static_cast<long long>(reinterpret_cast<INT_PTR>(value)));
}

// What the process holds, for kUsageMessage.
LRESULT Usage(WPARAM what) {
  HANDLE self = GetCurrentProcess();
  switch (what) {
    case 0: {
      DWORD n = GetGuiResources(self, GR_GDIOBJECTS);
      if (n) return n;
      // GDI handles are indexes into a table of 16-bit entries.
      for (ULONG_PTR h = 1; h <= 0xFFFF; ++h)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(h))) ++n;
      return n;
    }
    case 1: {
      DWORD n = GetGuiResources(self, GR_USEROBJECTS);
      if (n) return n;
      const DWORD pid = GetCurrentProcessId();
      for (ULONG_PTR h = 1; h <= 0xFFFF; ++h) {
        HWND wnd = reinterpret_cast<HWND>(h);
        DWORD owner = 0;
        if (IsWindow(wnd) && GetWindowThreadProcessId(wnd, &owner) && owner == pid) ++n;
        else if (IsMenu(reinterpret_cast<HMENU>(h))) ++n;
      }
      return n;
    }
    case 2: {
      DWORD n = 0;
      if (GetProcessHandleCount(self, &n) && n) return n;
      DWORD flags = 0;
      for (ULONG_PTR h = 4; h <= 0x10000; h += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) ++n;
      return n;
    }
    default: {
      PROCESS_MEMORY_COUNTERS_EX pmc{};
      pmc.cb = sizeof pmc;
      if (!GetProcessMemoryInfo(self, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc)) return 0;
      // Wine leaves the private bytes 0 and counts them as the page file's.
      return static_cast<LRESULT>((pmc.PrivateUsage ? pmc.PrivateUsage : pmc.PagefileUsage) / 1024);
    }
  }
}

volatile int g_zero = 0;
volatile int g_sink = 0;

// Each frame is larger than the room the system keeps for handling the
// overflow: its pages are probed from the top, so the fault comes while the
// stack pointer is still a frame above the guard page. Wine dispatches the
// exception on what is left of the stack, and on a processor with wide
// registers its records take more than a page or two.
__attribute__((noinline)) int Recurse(int depth) {
  volatile char page[64 * 1024];
  page[0] = static_cast<char>(depth);
  // g_zero is never 1: the recursion only ends in a stack overflow.
  if (g_zero == 1) return page[0];
  return Recurse(depth + 1) + page[0];
}

// What kills a host whatever it guards: a heap of the widget's own
// overrun, then a write through a null pointer, on a thread of its own.
DWORD WINAPI CorruptAndDie(void* param) {
  Sleep(static_cast<DWORD>(reinterpret_cast<INT_PTR>(param)));
  Log("CorruptAndDie");
  if (HANDLE heap = HeapCreate(0, 0, 0)) {
    auto* block = static_cast<char*>(HeapAlloc(heap, 0, 16));
    if (block) std::memset(block, 0xCD, 64);
  }
  *reinterpret_cast<volatile int*>(static_cast<INT_PTR>(g_zero)) = 1;
  return 0;
}

// The widget's own thread gives up: abort() with no call of the host's under way.
DWORD WINAPI AbortLater(void* param) {
  Sleep(static_cast<DWORD>(reinterpret_cast<INT_PTR>(param)));
  Log("AbortOnOwnThread");
  std::abort();
}

void StartCorruptAndDie(int afterMs, bool wait) {
  HANDLE thread = CreateThread(nullptr, 0, CorruptAndDie, reinterpret_cast<void*>(static_cast<INT_PTR>(afterMs)), 0,
                               nullptr);
  if (!thread) return;
  if (wait) WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

void MaybeFault(const std::string& kind, const char* where) {
  if (kind.empty()) return;
  Log(std::string("Fault\t") + where + "\t" + kind);
  if (kind == "av") {
    *reinterpret_cast<volatile int*>(static_cast<INT_PTR>(g_zero)) = 1;
  } else if (kind == "div0") {
    g_sink = 100 / g_zero;
  } else if (kind == "stack") {
    g_sink = Recurse(0);
  } else if (kind == "cpp") {
    throw std::runtime_error(std::string("test widget threw in ") + where);
  } else if (kind == "raise") {
    RaiseException(0xE0ABC001, 0, 0, nullptr);
  } else if (kind == "own") {
    Log("Handled" + Field("In", where) + Field("Returned", OwnGuardedWrite()));
  } else if (kind == "exit") {
    ExitProcess(3);
  } else if (kind == "terminate") {
    TerminateProcess(GetCurrentProcess(), 3);
  } else if (kind == "thread") {
    StartCorruptAndDie(0, true);
  }
}

int Behave(const char* exportName, int def) {
  MaybeFault(Cfg(exportName, "Fault"), exportName);
  std::string r = Cfg(exportName, "Result");
  return r.empty() ? def : std::atoi(r.c_str());
}

struct Instance {
  HWND wnd = nullptr;
  HWND host = nullptr;
  int index = 0;
  int left = 0, top = 0;
  std::string appPath, iniPath, themeName;
};
std::map<int, Instance> g_instances;  // by PluginID
[[maybe_unused]] int g_nextId = 1;

Instance* Find(int id) {
  auto it = g_instances.find(id);
  return it == g_instances.end() ? nullptr : &it->second;
}

void WriteThemeSection(const Instance& in) {
  if (Cfg("Actions", "WriteSection", "1") == "0") return;
  auto info = ReadIni(in.iniPath)["info"];
  auto get = [&](const char* key, const char* def) {
    auto it = info.find(Lower(key));
    return it == info.end() ? std::string(def) : it->second;
  };
  // Where its window is now, as a real photo keeps it: moved by the user (or
  // a test) since its start, it writes the new place.
  RECT rc{};
  const bool placed = in.wnd && GetWindowRect(in.wnd, &rc);
  lmf_section::SavedPlace place;
  place.left = placed ? static_cast<int>(rc.left) : in.left;
  place.top = placed ? static_cast<int>(rc.top) : in.top;
  place.width = place.height = 128;
  lmf_section::WriteSection(lmf_section::ThemeFilePath(in.appPath, in.themeName), lmf_section::SectionName(in.index),
                            {{LMF_KEY_WIDGET_INI_PATH, lmf_section::RelativeToApp(in.appPath, in.iniPath)},
                             {LMF_KEY_NAME, get("Name", "")},
                             {LMF_KEY_AUTHOR, get("Author", "")},
                             {LMF_KEY_NOTES, get("Notes", " ")},
                             {LMF_KEY_VERSION, get("Version", "100")},
                             {LMF_KEY_DLL_NAME, DllFileName()},
                             {LMF_KEY_FORM_STATE, lmf_section::FormState(place)}});
}

int DumpMenu(HMENU menu, int level) {
  int count = GetMenuItemCount(menu), logged = 0;
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    MENUITEMINFOA mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
    mii.dwTypeData = text;
    mii.cch = sizeof text;
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &mii)) continue;
    Log("MenuItem" + Field("Level", level) + Field("Caption", text) +
        Field("Separator", (mii.fType & MFT_SEPARATOR) ? 1 : 0) + Field("Checked", (mii.fState & MFS_CHECKED) ? 1 : 0) +
        Field("OwnerDraw", (mii.fType & MFT_OWNERDRAW) ? 1 : 0) + Field("Radio", (mii.fType & MFT_RADIOCHECK) ? 1 : 0) +
        Field("Disabled", (mii.fState & MFS_DISABLED) ? 1 : 0));
    ++logged;
    if (mii.hSubMenu) logged += DumpMenu(mii.hSubMenu, level + 1);
  }
  return logged;
}

int DumpToolTips(HWND tips) {
  const int count = static_cast<int>(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[1024] = {};
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.lpszText = text;
    if (!SendMessageA(tips, TTM_ENUMTOOLSA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&ti))) continue;
    text[0] = '\0';
    ti.lpszText = text;
    SendMessageA(tips, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
    Log("ToolTip" + Field("Window", ti.hwnd) + Field("Id", static_cast<long long>(ti.uId)) + Field("Text", text));
  }
  return count;
}

LRESULT CALLBACK WidgetWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kDumpToolTipsMessage) return DumpToolTips(reinterpret_cast<HWND>(lParam));
  if (msg == WM_TIMER && wParam == kRaiseTimer) {
    KillTimer(wnd, kRaiseTimer);
    // Down and up again, so the window system restacks it above the overlay.
    SetWindowPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 0;
  }
  if (msg == kUsageMessage) return Usage(wParam);
  if (msg == kShowBoxMessage) {
    Log("BoxOpen");
    MessageBoxA(wnd, "Test widget box", "TestWidget", MB_OK);
    Log("BoxClosed");
    return 0;
  }
  if (msg == kDumpMenuMessage) {
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(reinterpret_cast<HWND>(lParam), MN_GETHMENU, 0, 0));
    return menu ? DumpMenu(menu, 0) : -1;
  }
  if (msg == WM_TIMER && wParam == kCloseTimer) {
    KillTimer(wnd, kCloseTimer);
    for (auto& [id, in] : g_instances) {
      if (in.wnd != wnd) continue;
      bool post = Lower(Cfg("Actions", "CloseMode", "send")) == "post";
      Log("AskClose" + Field("PluginID", id) + Field("Index", in.index) + Field("Mode", post ? "post" : "send"));
      if (post)
        PostMessageA(in.host, WM_HOST_CLOSEPHOTO, static_cast<WPARAM>(in.index + 100), 0);
      else
        SendMessageA(in.host, WM_HOST_CLOSEPHOTO, static_cast<WPARAM>(in.index + 100), 0);
      break;
    }
    return 0;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

[[maybe_unused]] HWND CreateWidgetWindow(int index, int left, int top) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = WidgetWndProc;
  wc.hInstance = g_module;
  wc.lpszClassName = kWindowClass;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  RegisterClassA(&wc);  // fails harmlessly once registered
  std::string title = "TestWidget " + std::to_string(index);
  return CreateWindowExA(WS_EX_TOOLWINDOW, kWindowClass, title.c_str(), WS_POPUP | WS_VISIBLE, left, top, 128, 128,
                         nullptr, nullptr, g_module, nullptr);
}

}  // namespace

extern "C" {

#ifndef LMF_NO_INIT
LMF_EXPORT int __stdcall InitPlugin(HWND AppHandle, HWND HostWnd, const char* AppPath, const char* IniPath,
                                    const char* Token, int Index, LMF_BOOL IsNew, int Left, int Top,
                                    const char* ThemeName) {
  char sdkToken[33] = {};
  LmfComputeHostToken(AppPath, sdkToken);
  int id = g_nextId++;
  std::string watched = "-";
  const std::string watch = Cfg("Actions", "WatchFile");
  if (!watch.empty() && ReadWhole(std::string(AppPath) + watch, watched)) {
    std::string joined;
    for (char c : watched)
      if (c == '\n') joined += '|';
      else if (c != '\r') joined += c;
    watched = joined;
  }
  Log("InitPlugin" + Field("AppHandle", AppHandle) + Field("HostWnd", HostWnd) + Field("AppPath", AppPath) +
      Field("IniPath", IniPath) + Field("Token", Token) + Field("Index", Index) + Field("IsNew", IsNew) +
      Field("Left", Left) + Field("Top", Top) + Field("ThemeName", ThemeName) + Field("SdkToken", sdkToken) +
      Field("Instance", id) + Field("Watched", watched));
  int result = Behave("InitPlugin", id);
  Instance in{CreateWidgetWindow(Index, Left, Top), HostWnd, Index, Left, Top, AppPath, IniPath, ThemeName};
  WriteThemeSection(in);
  int hostTimer = std::atoi(Cfg("Actions", "KillHostTimer", "0").c_str());
  if (hostTimer > 0) Log("KillHostTimer" + Field("Killed", KillTimer(HostWnd, static_cast<UINT_PTR>(hostTimer)) ? 1 : 0));
  int dieAfter = std::atoi(Cfg("Actions", "ThreadFaultAfterMs", "0").c_str());
  if (dieAfter > 0) StartCorruptAndDie(dieAfter, false);
  const int abortAfter = std::atoi(Cfg("Actions", "ThreadAbortAfterMs", "0").c_str());
  if (abortAfter > 0) {
    if (HANDLE t = CreateThread(nullptr, 0, AbortLater, reinterpret_cast<void*>(static_cast<INT_PTR>(abortAfter)), 0,
                                nullptr))
      CloseHandle(t);
  }
  int closeAfter = std::atoi(Cfg("Actions", "CloseAfterMs", "0").c_str());
  if (closeAfter > 0) closeAfter += (id - 1) * std::atoi(Cfg("Actions", "CloseStepMs", "0").c_str());
  if (closeAfter > 0 && in.wnd) SetTimer(in.wnd, kCloseTimer, static_cast<UINT>(closeAfter), nullptr);
  g_instances[result] = in;
  return result;
}
#endif

#ifndef LMF_NO_EXIT
LMF_EXPORT void __stdcall ExitPlugin(int PluginID, LMF_BOOL Removing) {
  Log("ExitPlugin" + Field("PluginID", PluginID) + Field("Removing", Removing));
  Behave("ExitPlugin", 0);
  if (Cfg("Actions", "StayAfterExit") == "1") {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCSTR>(&g_module), &self);
    return;
  }
  if (Instance* in = Find(PluginID)) {
    if (in->wnd) DestroyWindow(in->wnd);
    g_instances.erase(PluginID);
  }
}
#endif

LMF_EXPORT int __stdcall ConfigPlugin(int PluginID) {
  Log("ConfigPlugin" + Field("PluginID", PluginID));
  if (Cfg("Actions", "ConfigBox") == "1") {
    Instance* in = Find(PluginID);
    MessageBoxA(in ? in->wnd : nullptr, "Test widget settings", "TestWidget", MB_OK);
    Log("ConfigBoxClosed" + Field("PluginID", PluginID));
  }
  return Behave("ConfigPlugin", LMF_OK);
}

LMF_EXPORT int __stdcall MaskPlugin(int PluginID, LMF_BOOL ShowCase) {
  Log("MaskPlugin" + Field("PluginID", PluginID) + Field("ShowCase", ShowCase));
  int result = Behave("MaskPlugin", LMF_OK);
  // As a real photo does: above the show case while it lasts. The host shows
  // the overlay after this call, so the photo rises once more a moment later.
  if (Instance* in = Find(PluginID)) {
    SetWindowPos(in->wnd, ShowCase ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (ShowCase) SetTimer(in->wnd, kRaiseTimer, 200, nullptr);
  }
  return result;
}

#ifndef LMF_NO_ALPHAOUT
LMF_EXPORT int __stdcall AlphaOutPlugin(int PluginID, int Level) {
  Log("AlphaOutPlugin" + Field("PluginID", PluginID) + Field("Level", Level));
  return Behave("AlphaOutPlugin", LMF_OK);
}
#endif

LMF_EXPORT void __stdcall ChangePluginListNum(int PluginID, int NewIndex) {
  Log("ChangePluginListNum" + Field("PluginID", PluginID) + Field("NewIndex", NewIndex));
  Behave("ChangePluginListNum", 0);
  if (Instance* in = Find(PluginID)) {
    in->index = NewIndex;
    WriteThemeSection(*in);
  }
}

LMF_EXPORT void __stdcall SetPluginAppActive(void) {
  Log("SetPluginAppActive");
  Behave("SetPluginAppActive", 0);
}

LMF_EXPORT void __stdcall SetPluginAppDeActive(void) {
  Log("SetPluginAppDeActive");
  Behave("SetPluginAppDeActive", 0);
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    Log("DLL_PROCESS_ATTACH");
    MaybeFault(Cfg("DllMain", "AttachFault"), "DllMain");
  } else if (reason == DLL_PROCESS_DETACH) {
    Log("DLL_PROCESS_DETACH");
    MaybeFault(Cfg("DllMain", "DetachFault"), "DllMain");
  }
  return TRUE;
}
