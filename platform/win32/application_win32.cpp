/*
 * Creates the hidden application window and the main window, holds a named mutex and runs the
 * message loop. Run offers a message to the options controls before dispatching it. MainWndProc
 * then finds the context stored in the window, and Dispatch tries the options controls, the form
 * and finally the system's default handling. CreateAppWindow has to run before CreateMainWindow,
 * which takes its window as owner.
 */
#include <exception>

#include "platform/win32/win32_ports.h"

namespace lmf::win32 {

namespace {

constexpr char kAppWindowClass[] = "TApplication";
constexpr char kMainWindowClass[] = "TfrmMainLMF";

using Context = Win32Application::MainWindowContext;

Context* ContextOf(HWND wnd) { return reinterpret_cast<Context*>(GetWindowLongPtrA(wnd, GWLP_USERDATA)); }

// The first taker ends the search and its result goes back to the system. WM_CREATE is settled
// before all others, since the options controls cannot handle messages until they are created.
LRESULT Dispatch(Context& ctx, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MainForm& form = *ctx.form;
  if (msg == WM_CREATE) {
    // The controls exist before FormCreate puts the settings into them.
    ctx.options->Create(wnd, form);
    form.FormCreate(reinterpret_cast<WindowHandle>(wnd));
    return 0;
  }
  LRESULT handled = 0;
  if (ctx.options->HandleMessage(msg, wParam, lParam, handled)) return handled;
  switch (msg) {
    case WM_SHOWWINDOW:
      // wParam is zero when the window is being hidden. The message is not consumed here, so the
      // form's WndProc still sees it.
      if (wParam) form.FormShow();
      break;
    default:
      break;
  }
  std::intptr_t result = 0;
  if (form.WndProc(msg, wParam, lParam, result)) return result;
  switch (msg) {
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // A sender may pass a null pointer with a nonzero size, so the length is forced to 0 then.
      // The bytes are valid only during this call.
      if (cds) form.CopyData(static_cast<const char*>(cds->lpData), cds->lpData ? cds->cbData : 0);
      return 0;
    }
    case WM_TIMER:
      form.tmAlarmTimer();
      return 0;
    case WM_CLOSE:
      // A refusal leaves the window open, because returning 0 keeps the default handling, which
      // would destroy it, from running.
      if (form.FormCloseQuery()) {
        form.FormClose();
        DestroyWindow(wnd);
      }
      return 0;
    default:
      return DefWindowProcA(wnd, msg, wParam, lParam);
  }
}

LRESULT CALLBACK MainWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // lpCreateParams is the &context_ given by CreateMainWindow. Storing it this early lets
  // WM_CREATE find it.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  Context* ctx = ContextOf(wnd);
  // Windows can send WM_GETMINMAXINFO before WM_NCCREATE, when no context is stored yet.
  if (!ctx) return DefWindowProcA(wnd, msg, wParam, lParam);
  // Nothing escapes a window procedure: the top-level error handler shows
  // the error and the message loop goes on.
  try {
    return Dispatch(*ctx, wnd, msg, wParam, lParam);
  } catch (const std::exception& e) {
    ctx->form->HandleException(e.what());
  } catch (...) {
    ctx->form->HandleException("An unknown error occurred.");
  }
  // Reached only after an exception. For WM_CREATE, 0 means that creation continues, so the window
  // survives a failing FormCreate.
  return 0;
}

}  // namespace

Win32Application::~Win32Application() {
  if (mutex_) CloseHandle(mutex_);
}

WindowHandle Win32Application::CreateAppWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance_;
  wc.lpszClassName = kAppWindowClass;
  RegisterClassA(&wc);
  appWnd_ = CreateWindowExA(0, kAppWindowClass, "Lumifold 1.2  (Build 511) ",
                            WS_POPUP | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                            nullptr, nullptr, instance_, nullptr);
  // No taskbar button and no entry in the task switcher. The window has no
  // caption, so the system adds no WS_EX_WINDOWEDGE beside it.
  if (appWnd_) SetWindowLongPtrA(appWnd_, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  return reinterpret_cast<WindowHandle>(appWnd_);
}

bool Win32Application::CreateInstanceMutex(const std::string& name, bool& existed) {
  mutex_ = CreateMutexA(nullptr, TRUE, name.c_str());
  // A taken name still yields a valid handle, and only the last error tells the two cases apart.
  // It must be read before any other system call.
  existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return mutex_ != nullptr;
}

void Win32Application::CloseInstanceMutex() {
  if (mutex_) CloseHandle(mutex_);
  mutex_ = nullptr;
}

WindowHandle Win32Application::CreateMainWindow(MainForm& form) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // A system colour is passed as its index plus one, since 0 would mean no brush: COLOR_BTNFACE is
  // 15, so 16 is stored.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kMainWindowClass;
  wc.hIcon = LoadIcon(instance_, MAKEINTRESOURCE(1));
  RegisterClassA(&wc);
  // Fill the context before CreateWindowExA, which sends WM_CREATE before it returns. Only a
  // pointer is kept, so the form must outlive the window.
  context_.form = &form;
  context_.options = &options_;
  // Owned by the hidden application window, so it gets no taskbar button of
  // its own; the options controls size and centre it.
  HWND wnd = CreateWindowExA(WS_EX_CONTROLPARENT, kMainWindowClass, "Options",
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 319, 393,
                             appWnd_, nullptr, instance_, &context_);
  return reinterpret_cast<WindowHandle>(wnd);
}

void Win32Application::StartTimer(WindowHandle wnd, unsigned id, unsigned milliseconds) {
  // Without a callback the timer arrives as WM_TIMER, which Dispatch hands to tmAlarmTimer
  // whatever the id.
  SetTimer(reinterpret_cast<HWND>(wnd), id, milliseconds, nullptr);
}

int Win32Application::Run() {
  MSG msg;
  // GetMessageA returns 0 for WM_QUIT and -1 on error, and both end the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (options_.PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace lmf::win32
