#include "adapters/win32/windows_win32.h"

#include <vector>

#include "adapters/win32/fault_guard.h"
#include "adapters/win32/options_window_win32.h"
#include "adapters/win32/window_procs.h"
#include "settings/UntPub.h"

namespace lmf::win32 {

namespace {
HWND H(WindowHandle w) { return reinterpret_cast<HWND>(w); }

thread_local const DispatchMark* tDispatching = nullptr;  // what our loop dispatches now
thread_local const HandlingMark* tHandling = nullptr;     // what the main window handles now
thread_local const HostModalLoop* tHostModal = nullptr;   // the innermost modal loop of the host's own
thread_local MSG tModalDispatch{};                        // what a modal loop dispatches now

bool Same(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}
// A modal loop hands each message to the filter hooks just before it
// dispatches it.
LRESULT CALLBACK NoteModalDispatch(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && lParam) tModalDispatch = *reinterpret_cast<const MSG*>(lParam);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Dialogs and menus of this thread: a photo's own box opened inside one of
// the host's adds one.
BOOL CALLBACK CountModalWindow(HWND wnd, LPARAM count) {
  char cls[16] = {};
  GetClassNameA(wnd, cls, sizeof cls);
  if (IsWindowVisible(wnd) && (lstrcmpA(cls, "#32770") == 0 || lstrcmpA(cls, "#32768") == 0))
    ++*reinterpret_cast<int*>(count);
  return TRUE;
}
int ModalWindows() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountModalWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

}  // namespace

HostModalLoop::HostModalLoop() : handling(tHandling), modalWindows(ModalWindows()), outer(tHostModal) {
  hook = SetWindowsHookExA(WH_MSGFILTER, NoteModalDispatch, nullptr, GetCurrentThreadId());
  tHostModal = this;
}
HostModalLoop::~HostModalLoop() {
  tHostModal = outer;
  if (hook) UnhookWindowsHookEx(hook);
  tModalDispatch = MSG{};
}

DispatchMark::DispatchMark(const MSG& m) : msg(m), handling(tHandling), outer(tDispatching) { tDispatching = this; }
DispatchMark::~DispatchMark() { tDispatching = outer; }

HandlingMark::HandlingMark(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) : outer(tHandling) {
  msg.hwnd = wnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  tHandling = this;
}
HandlingMark::~HandlingMark() { tHandling = outer; }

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

void Win32Windows::BringToTop(WindowHandle wnd, bool activate) {
  SetWindowPos(H(wnd), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | (activate ? 0 : SWP_NOACTIVATE));
}

unsigned Win32Windows::RegisterMessage(const std::string& name) { return RegisterWindowMessageA(name.c_str()); }

bool Win32Windows::PhotoCodeMayBeRunning() {
  // Inside a call into a widget (its settings dialog, its start), or a widget
  // sent us a message from there.
  if (InsideGuardedCall()) return true;
  // Outside the main window's procedure the system's answer is all there is.
  if (!tHandling) return ::InSendMessage() != FALSE;
  // Dispatched by our loop, and handled right there, not inside another
  // message that the dispatch led to. Anything else was sent to us (by a
  // photo's window procedure, on this thread) or taken from the queue by a
  // loop not ours: a photo's message box or dialog, with its code below,
  // unless it is a modal loop of the host's own.
  if (tDispatching && tHandling->outer == tDispatching->handling && Same(tDispatching->msg, tHandling->msg))
    return false;
  // Dispatched by a modal loop of the host's own (its message box, a menu),
  // right there, and no box of a photo's opened inside it.
  if (tHostModal && tHandling->outer == tHostModal->handling && Same(tModalDispatch, tHandling->msg) &&
      ModalWindows() <= tHostModal->modalWindows + 1)
    return false;
  return true;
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
    DispatchMark dispatching(msg);
    DispatchMessageA(&msg);
  }
}

void Win32Process::Terminate() { PostQuitMessage(0); }

void Win32Process::Trace(const std::string& text) { OutputDebugStringA((text + "\n").c_str()); }

void TraceSwallowed(const char* where) {
  OutputDebugStringA(
      (std::string("Lumifold: an error escaped ") + where + " and was dropped: " + CaughtErrorText() + "\n").c_str());
}

}  // namespace lmf::win32
