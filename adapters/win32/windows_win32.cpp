#include <vector>

#include "adapters/win32/win32_ports.h"

namespace lmf::win32 {

namespace {
HWND H(WindowHandle w) { return reinterpret_cast<HWND>(w); }

// A widget runs on the host's thread, so its SendMessage to the main window
// is a plain call that the system's InSendMessage does not report. We number
// what happens on the thread: each message taken from the queue, and each
// sent message while its window procedure runs. The message being handled
// was sent when the innermost sent message began after the last one taken.
thread_local unsigned long tEvents = 0;
thread_local unsigned long tLastTaken = 0;
thread_local std::vector<unsigned long> tSentRunning;
thread_local bool tWatched = false;

LRESULT CALLBACK OnGetMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE) tLastTaken = ++tEvents;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK OnCallWndProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) tSentRunning.push_back(++tEvents);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK OnCallWndProcRet(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && !tSentRunning.empty()) tSentRunning.pop_back();
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

Win32Windows::Win32Windows() {
  const DWORD thread = GetCurrentThreadId();
  tWatched = SetWindowsHookExA(WH_GETMESSAGE, OnGetMessage, nullptr, thread) &&
             SetWindowsHookExA(WH_CALLWNDPROC, OnCallWndProc, nullptr, thread) &&
             SetWindowsHookExA(WH_CALLWNDPROCRET, OnCallWndProcRet, nullptr, thread);
}

void Win32Windows::Show(WindowHandle wnd, bool visible) {
  if (wnd) ShowWindow(H(wnd), visible ? SW_SHOW : SW_HIDE);
}

WindowHandle Win32Windows::FindMainWindow() {
  return reinterpret_cast<WindowHandle>(FindWindowA(kMainWindowClass, nullptr));
}

std::intptr_t Win32Windows::Send(WindowHandle wnd, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
  return SendMessageA(H(wnd), msg, wParam, lParam);
}

void Win32Windows::Post(WindowHandle wnd, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
  PostMessageA(H(wnd), msg, wParam, lParam);
}

void Win32Windows::SendCopyData(WindowHandle wnd, const std::string& bytes) {
  COPYDATASTRUCT cds{0, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
  SendMessageA(H(wnd), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

void Win32Windows::BringToTop(WindowHandle wnd) {
  SetWindowPos(H(wnd), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

unsigned Win32Windows::RegisterMessage(const std::string& name) { return RegisterWindowMessageA(name.c_str()); }

bool Win32Windows::InSendMessage() {
  // The system's answer stays true inside a modal loop that runs while a
  // message from another thread is handled, even for the posted messages
  // that loop takes; ours does not.
  if (!tWatched) return ::InSendMessage() != FALSE;
  return !tSentRunning.empty() && tSentRunning.back() > tLastTaken;
}

void Win32Process::TerminateWindowOwner(WindowHandle wnd, unsigned exitCode) {
  DWORD pid = 0;
  GetWindowThreadProcessId(H(wnd), &pid);
  if (!pid) pid = GetCurrentProcessId();
  if (KernelHandle process{OpenProcess(PROCESS_TERMINATE, FALSE, pid)}) TerminateProcess(process.get(), exitCode);
  // Should the handle be refused, the process still must not live on.
  TerminateProcess(GetCurrentProcess(), exitCode);
}

void Win32Process::TrimWorkingSet() {
  SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

void Win32Process::ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (options_ && options_->PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void Win32Process::Terminate() { PostQuitMessage(0); }

void Win32Process::Trace(const std::string& text) { OutputDebugStringA((text + "\n").c_str()); }

void TraceSwallowed(const char* where) {
  std::string error;
  try {
    throw;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "an error that is no std::exception";
  }
  OutputDebugStringA((std::string("Lumifold: an error escaped ") + where + " and was dropped: " + error + "\n").c_str());
}

}  // namespace lmf::win32
