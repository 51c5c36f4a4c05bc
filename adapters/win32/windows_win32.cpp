#include <vector>

#include "adapters/win32/win32_ports.h"

namespace lmf::win32 {

namespace {
HWND H(WindowHandle w) { return reinterpret_cast<HWND>(w); }

thread_local const DispatchMark* tDispatching = nullptr;  // what our loop dispatches now
thread_local const HandlingMark* tHandling = nullptr;     // what the main window handles now
thread_local std::vector<MSG> tPostedAgain;               // sent requests we put into the queue

bool Same(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}
}  // namespace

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
  MSG posted{};
  posted.hwnd = H(wnd);
  posted.message = msg;
  posted.wParam = wParam;
  posted.lParam = lParam;
  // The request being handled, put into the queue again: when it comes back
  // it is taken as posted, whichever loop (a message box's, a menu's) takes it.
  if (tHandling && Same(tHandling->msg, posted) && PostMessageA(posted.hwnd, msg, wParam, lParam)) {
    tPostedAgain.push_back(posted);
    return;
  }
  PostMessageA(posted.hwnd, msg, wParam, lParam);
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
  // Outside the main window's procedure the system's answer is all there is.
  if (!tHandling) return ::InSendMessage() != FALSE;
  // Dispatched by our loop, and handled right there, not inside another
  // message that the dispatch led to.
  if (tDispatching && tHandling->outer == tDispatching->handling && Same(tDispatching->msg, tHandling->msg))
    return false;
  for (auto it = tPostedAgain.begin(); it != tPostedAgain.end(); ++it) {
    if (Same(*it, tHandling->msg)) {
      tPostedAgain.erase(it);
      return false;
    }
  }
  // Neither dispatched by our loops nor put back by us: sent on this thread
  // (or from another), or taken from the queue by a loop not ours, which then
  // sees it once more after we post it again.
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
