#include "adapters/win32/application_win32.h"

#include "adapters/win32/window_procs.h"
#include "adapters/win32/windows_win32.h"
#include "settings/UntPub.h"

namespace lmf::win32 {

namespace {

constexpr char kAppWindowClass[] = "TApplication";

}  // namespace

// The main window's message map: every message it handles, and the handler
// that takes it. The options window's controls report through this window,
// their parent.
LRESULT Win32Application::MainWindow::Handle(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MainForm& form = *form_;
  if (form.IsTaskbarCreated(msg)) {  // registered at run time: no case label
    form.FormTaskbarCreated();
    return 0;
  }
  switch (msg) {
    case WM_CREATE:
      // The controls exist before FormCreate puts the settings into them.
      options_->Create(wnd, form);
      form.FormCreate(reinterpret_cast<WindowHandle>(wnd));
      return 0;
    case WM_SHOWWINDOW:
      if (form.FormShowWindow(wParam != 0, static_cast<int>(lParam))) return 0;
      break;
    case WM_ACTIVATEAPP:
      form.FormActivateApp(wParam != 0);
      break;
    case WM_QUERYENDSESSION:
      return form.FormQueryEndSession();
    case WM_HOST_CLOSEPHOTO:
    case WM_HOST_CLONEPHOTO:
    case WM_HOST_RESERVED:
    case WM_HOST_REFRESHWIDGETS:
    case WM_HOST_SAVEANDHIDE:
    case WM_HOST_SHOWTRAYICON:
      form.HostMessage(msg, wParam, lParam);
      return 0;
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (cds) form.CopyData(static_cast<const char*>(cds->lpData), cds->lpData ? cds->cbData : 0);
      return 0;
    }
    case WM_TIMER:
      form.tmAlarmTimer();
      return 0;
    case WM_CLOSE:
      if (form.FormCloseQuery()) {
        form.FormClose();
        DestroyWindow(wnd);
      }
      return 0;
    // The options window's controls and their layout.
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VKEYTOITEM:
    case WM_CONTEXTMENU:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_SETFOCUS:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_DPICHANGED:
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
    case DM_GETDEFID: {
      LRESULT result = 0;
      if (options_->HandleMessage(msg, wParam, lParam, result)) return result;
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

LRESULT CALLBACK Win32Application::MainWindow::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MainWindow* self = WindowObject<MainWindow>(wnd, msg, lParam);
  if (!self || !self->form_) return DefWindowProcA(wnd, msg, wParam, lParam);
  HandlingMark handling(wnd, msg, wParam, lParam);
  // Nothing escapes a window procedure: the top-level error handler shows
  // the error and the message loop goes on.
  try {
    return self->Handle(wnd, msg, wParam, lParam);
  } catch (...) {
    HandleEscapedError(*self->form_);
  }
  return 0;
}

WindowHandle Win32Application::CreateAppWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance_;
  wc.lpszClassName = kAppWindowClass;
  RegisterClassA(&wc);
  appWnd_ = CreateWindowExA(0, kAppWindowClass, kAppTitle,
                            WS_POPUP | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                            nullptr, nullptr, instance_, nullptr);
  // No taskbar button and no entry in the task switcher. The window has no
  // caption, so the system adds no WS_EX_WINDOWEDGE beside it.
  if (appWnd_) SetWindowLongPtrA(appWnd_, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  return reinterpret_cast<WindowHandle>(appWnd_);
}

bool Win32Application::CreateInstanceMutex(const std::string& name, bool& existed) {
  mutex_.reset(CreateMutexA(nullptr, TRUE, name.c_str()));
  existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return mutex_ != nullptr;
}

void Win32Application::CloseInstanceMutex() { mutex_.reset(); }

std::shared_ptr<void> Win32Application::LockPackageInstall() {
  // A copy killed while it installed leaves the mutex abandoned: ours then.
  HANDLE lock = CreateMutexA(nullptr, FALSE, "Lumifold.PackageInstall");
  if (!lock) return nullptr;
  const DWORD waited = WaitForSingleObject(lock, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(lock);
    return nullptr;
  }
  return std::shared_ptr<void>(lock, [](void* held) {
    ReleaseMutex(held);
    CloseHandle(held);
  });
}

WindowHandle Win32Application::CreateMainWindow(MainForm& form) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = MainWindow::WndProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kMainWindowClass;
  wc.hIcon = LoadIcon(instance_, MAKEINTRESOURCE(1));
  RegisterClassA(&wc);
  mainWindow_ = MainWindow(form, options_);
  // Owned by the hidden application window, so it gets no taskbar button of
  // its own; the options controls size and centre it.
  HWND wnd = CreateWindowExA(WS_EX_CONTROLPARENT, kMainWindowClass, kMainWindowCaption,
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, kMainWindowWidth,
                             kMainWindowHeight, appWnd_, nullptr, instance_, &mainWindow_);
  return reinterpret_cast<WindowHandle>(wnd);
}

void Win32Application::StartTimer(WindowHandle wnd, unsigned id, unsigned milliseconds) {
  SetTimer(reinterpret_cast<HWND>(wnd), id, milliseconds, nullptr);
}

int Win32Application::Run() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (options_.PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMark dispatching(msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace lmf::win32
