// Measures a program from outside, under Wine as on Windows:
//   bench_probe startup CLASS SETTLE_MS EXE [ARG]
//     starts EXE, times until a window of CLASS answers a message, waits
//     SETTLE_MS, prints the working set and private bytes, ends the program.
//   bench_probe download HOST_EXE URL FILE
//     starts the host, asks it for a download as a photo does (WM_COPYDATA),
//     times until WM_HOST_DOWNLOADDONE arrives, ends the host.
// Output: one line of name=value pairs.
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdk/lumifold_messages.h"

namespace {

double Now() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

PROCESS_INFORMATION Launch(const std::string& exe, const std::string& arg) {
  std::string cmd = "\"" + exe + "\"" + (arg.empty() ? "" : " \"" + arg + "\"");
  std::string dir = exe.substr(0, exe.find_last_of("\\/") + 1);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.empty() ? nullptr : dir.c_str(),
                      &si, &pi)) {
    std::fprintf(stderr, "cannot start %s (%lu)\n", exe.c_str(), GetLastError());
    std::exit(1);
  }
  return pi;
}

// The window of `cls` once it answers; null after 60 s.
HWND WaitAnswering(const char* cls, HANDLE process) {
  for (double start = Now(); Now() - start < 60000;) {
    if (HWND wnd = FindWindowA(cls, nullptr)) {
      DWORD_PTR r = 0;
      if (SendMessageTimeoutA(wnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &r)) return wnd;
    }
    if (WaitForSingleObject(process, 1) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

void End(PROCESS_INFORMATION& pi) {
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

PROCESS_MEMORY_COUNTERS_EX Memory(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
  return pmc;
}

int Startup(const char* cls, int settleMs, const std::string& exe, const std::string& arg) {
  const double t0 = Now();
  PROCESS_INFORMATION pi = Launch(exe, arg);
  HWND wnd = WaitAnswering(cls, pi.hProcess);
  const double t1 = Now();
  if (!wnd) {
    std::fprintf(stderr, "no window of class %s\n", cls);
    End(pi);
    return 1;
  }
  Sleep(static_cast<DWORD>(settleMs));
  PROCESS_MEMORY_COUNTERS_EX m = Memory(pi.hProcess);
  // Private bytes are PagefileUsage: Windows gives the same number as
  // PrivateUsage there, and Wine fills only the former.
  std::printf("startup_ms=%.1f working_set_kb=%zu private_kb=%zu\n", t1 - t0, m.WorkingSetSize / 1024,
              m.PagefileUsage / 1024);
  if (std::getenv("LMF_PROBE_MODULES")) {  // what the program has loaded by then
    HMODULE modules[512];
    DWORD needed = 0;
    if (EnumProcessModules(pi.hProcess, modules, sizeof modules, &needed))
      for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 512; ++i) {
        char name[MAX_PATH] = "";
        GetModuleBaseNameA(pi.hProcess, modules[i], name, sizeof name);
        std::printf("module %s\n", name);
      }
  }
  End(pi);
  return 0;
}

UINT gResult = 0;
bool gDone = false;

LRESULT CALLBACK NotifyProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HOST_DOWNLOADDONE) {
    gResult = static_cast<UINT>(wParam);
    gDone = true;
    return 0;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

int Download(const std::string& host, const std::string& url, const std::string& file) {
  PROCESS_INFORMATION pi = Launch(host, "");
  HWND hostWnd = WaitAnswering("TfrmMainLMF", pi.hProcess);
  if (!hostWnd) {
    std::fprintf(stderr, "the host did not start\n");
    End(pi);
    return 1;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = NotifyProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LmfBenchNotify";
  RegisterClassA(&wc);
  HWND notify = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  std::string payload = "<rssurl>" + url + "</rssurl><filepath>" + file + "</filepath><callbackflag>1</callbackflag><hd>" +
                        std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(notify))) + "</hd>";
  payload += '\0';
  COPYDATASTRUCT cds{0, static_cast<DWORD>(payload.size()), &payload[0]};
  const PROCESS_MEMORY_COUNTERS_EX before = Memory(pi.hProcess);
  const double t0 = Now();
  SendMessageA(hostWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  // The result is a sent message: PeekMessage hands it to NotifyProc, while
  // GetMessage would take it and go on waiting for a posted one.
  while (!gDone) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (!gDone) MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  const double t1 = Now();
  const PROCESS_MEMORY_COUNTERS_EX after = Memory(pi.hProcess);
  std::printf("download_ms=%.1f result=%u peak_private_kb_before=%zu peak_private_kb_after=%zu\n", t1 - t0, gResult,
              before.PeakPagefileUsage / 1024, after.PeakPagefileUsage / 1024);
  DestroyWindow(notify);
  End(pi);
  return gResult == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "startup" && argc >= 5) return Startup(argv[2], std::atoi(argv[3]), argv[4], argc > 5 ? argv[5] : "");
  if (mode == "download" && argc >= 5) return Download(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "usage: bench_probe startup CLASS SETTLE_MS EXE [ARG] | download HOST_EXE URL FILE\n");
  return 2;
}
