/*
 * Wraps window messaging and process control in thin Win32 calls. Send and SendCopyData wait until
 * the receiver has handled the message, while Post only queues it.
 */
#include "platform/win32/win32_ports.h"

namespace lmf::win32 {

namespace {
HWND H(WindowHandle w) { return reinterpret_cast<HWND>(w); }
}  // namespace

void Win32Windows::Show(WindowHandle wnd, bool visible) {
  if (wnd) ShowWindow(H(wnd), visible ? SW_SHOW : SW_HIDE);
}

WindowHandle Win32Windows::FindMainWindow() {
  // The class name must stay equal to kMainWindowClass in application_win32.cpp. The null title
  // matches any caption.
  return reinterpret_cast<WindowHandle>(FindWindowA("TfrmMainLMF", nullptr));
}

std::intptr_t Win32Windows::Send(WindowHandle wnd, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
  return SendMessageA(H(wnd), msg, wParam, lParam);
}

void Win32Windows::Post(WindowHandle wnd, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
  PostMessageA(H(wnd), msg, wParam, lParam);
}

void Win32Windows::SendCopyData(WindowHandle wnd, const std::string& bytes) {
  // The buffer can be lent without a copy because SendMessageA returns only after the receiver is
  // done.
  COPYDATASTRUCT cds{0, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
  SendMessageA(H(wnd), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

void Win32Windows::BringToTop(WindowHandle wnd) {
  SetWindowPos(H(wnd), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

unsigned Win32Windows::RegisterMessage(const std::string& name) { return RegisterWindowMessageA(name.c_str()); }

// The leading :: picks the system function; without it the method would call itself.
bool Win32Windows::InSendMessage() { return ::InSendMessage() != FALSE; }

void Win32Process::TerminateWindowOwner(WindowHandle wnd, unsigned exitCode) {
  DWORD pid = 0;
  GetWindowThreadProcessId(H(wnd), &pid);
  // A null or dead window leaves pid at 0, and the current process becomes the target.
  if (!pid) pid = GetCurrentProcessId();
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
    TerminateProcess(process, exitCode);
    CloseHandle(process);
  }
  // Should the handle be refused, the process still must not live on.
  TerminateProcess(GetCurrentProcess(), exitCode);
}

void Win32Process::TrimWorkingSet() {
  // Passing -1 for both sizes asks the system to remove as many pages as it can from the working
  // set.
  SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

void Win32Process::ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit message has been taken off the queue, so it is posted again with its exit code;
      // otherwise the outer loop in Run would never end.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Only requests the end: Run returns 0 once it retrieves the quit message.
void Win32Process::Terminate() { PostQuitMessage(0); }

}  // namespace lmf::win32
