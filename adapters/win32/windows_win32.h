// Windows, messages and the process on Win32, and the marks that tell a
// message sent by a photo from one taken from the queue.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/ports.h"

namespace lmf::win32 {

// A widget runs on the host's thread, so its SendMessage to the main window
// is a plain call that the system's InSendMessage does not report. Two marks
// tell it from a message taken from the queue, at no cost per message: our
// own message loops mark the message they dispatch, and the main window's
// procedure (and the options window's panes') the message it handles. The message handled was taken from
// the queue by our own loop when it is the one dispatched.
class HandlingMark {  // in the main window's and the options panes' procedures
 public:
  HandlingMark(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  ~HandlingMark();
  HandlingMark(const HandlingMark&) = delete;
  HandlingMark& operator=(const HandlingMark&) = delete;

  MSG msg{};
  const HandlingMark* outer;  // the message handled when this one came
};
class DispatchMark {  // around DispatchMessage in each loop of ours
 public:
  explicit DispatchMark(const MSG& msg);
  ~DispatchMark();
  DispatchMark(const DispatchMark&) = delete;
  DispatchMark& operator=(const DispatchMark&) = delete;

  const MSG& msg;
  const HandlingMark* handling;  // the message handled when the dispatch began
  const DispatchMark* outer;
};

// Around a modal loop of the host's own (its message boxes, file dialogs and
// menus), whose dispatching the system does: while it runs, a hook on the
// loop's message filter notes each message it is about to dispatch, so that
// a message it hands the main window is known as taken from the queue with
// no photo's code between, as one of our own loop's is.
class HostModalLoop {
 public:
  HostModalLoop();
  ~HostModalLoop();
  HostModalLoop(const HostModalLoop&) = delete;
  HostModalLoop& operator=(const HostModalLoop&) = delete;

  const HandlingMark* handling;  // the message handled when the loop began
  int modalWindows;              // this thread's dialogs and menus then
  const HostModalLoop* outer;
  HHOOK hook = nullptr;
};

class Win32Windows : public Windows {
 public:
  void Show(WindowHandle wnd, bool visible) override;
  WindowHandle FindMainWindow() override;
  std::intptr_t Send(WindowHandle wnd, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override;
  void Post(WindowHandle wnd, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override;
  void SendCopyData(WindowHandle wnd, const std::string& bytes) override;
  void BringToTop(WindowHandle wnd, bool activate) override;
  unsigned RegisterMessage(const std::string& name) override;
  bool PhotoCodeMayBeRunning() override;
  void SetForeground(WindowHandle wnd) override;
  bool CursorPos(int& x, int& y) override;
  void SetToolWindowStyle(WindowHandle wnd) override;
  std::vector<WindowHandle> ThreadTopLevelWindows() override;
};

class Win32OptionsWindow;

class Win32Process : public Process {
 public:
  void TerminateWindowOwner(WindowHandle wnd, unsigned exitCode) override;
  void TrimWorkingSet() override;
  void ProcessMessages() override;
  void Terminate() override;
  void Trace(const std::string& text) override;
  // Messages pumped here see the options window's key preview and dialog
  // keys, as in the main loop.
  void SetOptionsWindow(Win32OptionsWindow* options) { options_ = options; }

 private:
  Win32OptionsWindow* options_ = nullptr;
};

}  // namespace lmf::win32
