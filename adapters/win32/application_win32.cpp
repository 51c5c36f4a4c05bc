#include "adapters/win32/application_win32.h"

#include "adapters/win32/photo_desk_win32.h"
#include "adapters/win32/window_procs.h"
#include "adapters/win32/windows_win32.h"
#include "settings/UntPub.h"
#include "startup/host.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace lmf::win32 {

namespace {

constexpr char kAppWindowClass[] = "TApplication";

}  // namespace

Win32Application::MainWindow::Answer Win32Application::MainWindow::HostMessage(MainWindow& w, HWND, UINT msg,
                                                                                 WPARAM wParam, LPARAM lParam) {
  w.host_->messages.HostMessage(msg, wParam, lParam);
  return 0;
}

Win32Application::MainWindow::Answer Win32Application::MainWindow::DisplaysChanging(MainWindow&, HWND, UINT, WPARAM,
                                                                                      LPARAM) {
  Win32Desk::DisplaysChanging();
  return std::nullopt;
}

Win32Application::MainWindow::Answer Win32Application::MainWindow::ColoursChanged(MainWindow& w, HWND, UINT, WPARAM,
                                                                                    LPARAM) {
  // High contrast may have come or gone; the system's handling follows.
  w.options_->ColoursChanged();
  return std::nullopt;
}

// The main window's message map: every message it handles, and the handler
// that takes it. The host messages go straight to the host's HostMessages;
// the options window's controls report to their own pages, and only what
// concerns the window as a whole comes here.
const Win32Application::MainWindow::Route Win32Application::MainWindow::kMessageMap[] = {
    {WM_CREATE,
     [](MainWindow& w, HWND wnd, UINT, WPARAM, LPARAM) -> Answer {
       // The controls exist before FormCreate puts the settings into them.
       w.options_->Create(wnd, *w.host_, *w.form_);
       w.form_->FormCreate(reinterpret_cast<WindowHandle>(wnd));
       return 0;
     }},
    {WM_SHOWWINDOW,
     [](MainWindow& w, HWND, UINT, WPARAM wParam, LPARAM lParam) -> Answer {
       if (w.form_->FormShowWindow(wParam != 0, static_cast<int>(lParam))) return 0;
       return std::nullopt;
     }},
    {WM_ACTIVATEAPP,
     [](MainWindow& w, HWND, UINT, WPARAM wParam, LPARAM) -> Answer {
       w.host_->messages.ActivateApp(wParam != 0);
       return std::nullopt;
     }},
    // The displays change (a monitor plugged or unplugged shows as a device
    // change): the photo desk arranges the photos once they settle.
    {WM_DISPLAYCHANGE, DisplaysChanging},
    {WM_DEVICECHANGE, DisplaysChanging},
    {WM_QUERYENDSESSION,
     [](MainWindow& w, HWND, UINT, WPARAM, LPARAM) -> Answer { return w.host_->messages.QueryEndSession(); }},
    {WM_HOST_CLOSEPHOTO, HostMessage},
    {WM_HOST_CLONEPHOTO, HostMessage},
    {WM_HOST_RESERVED, HostMessage},
    {WM_HOST_REFRESHWIDGETS, HostMessage},
    {WM_HOST_SAVEANDHIDE, HostMessage},
    {WM_HOST_SHOWTRAYICON, HostMessage},
    {WM_COPYDATA,
     [](MainWindow& w, HWND, UINT, WPARAM, LPARAM lParam) -> Answer {
       const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
       if (cds) w.host_->messages.HostCopyData(static_cast<const char*>(cds->lpData), cds->lpData ? cds->cbData : 0);
       return 0;
     }},
    {WM_TIMER,
     [](MainWindow& w, HWND, UINT, WPARAM, LPARAM) -> Answer {
       w.form_->tmAlarmTimer();
       return 0;
     }},
    {WM_CLOSE,
     [](MainWindow& w, HWND wnd, UINT, WPARAM, LPARAM) -> Answer {
       if (w.form_->FormCloseQuery()) {
         w.form_->FormClose();
         DestroyWindow(wnd);
       }
       return 0;
     }},
    // The options window as a whole: the dialog keys' commands, the focus,
    // its size, DPI and colours.
    {WM_COMMAND,
     [](MainWindow& w, HWND, UINT, WPARAM wParam, LPARAM lParam) -> Answer {
       if (w.options_->DialogCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))) return 0;
       return std::nullopt;
     }},
    {DM_GETDEFID, [](MainWindow&, HWND, UINT, WPARAM, LPARAM) -> Answer { return Win32OptionsWindow::DefaultButton(); }},
    {WM_SETFOCUS,
     [](MainWindow& w, HWND, UINT, WPARAM, LPARAM) -> Answer {
       w.options_->FocusControl();
       return 0;
     }},
    {WM_ACTIVATE,
     [](MainWindow& w, HWND, UINT, WPARAM wParam, LPARAM) -> Answer {
       w.options_->Activated(LOWORD(wParam) != WA_INACTIVE);
       return std::nullopt;
     }},
    {WM_SIZE,
     [](MainWindow& w, HWND, UINT, WPARAM, LPARAM) -> Answer {
       w.options_->Resized();
       return std::nullopt;
     }},
    {WM_DPICHANGED,
     [](MainWindow& w, HWND, UINT, WPARAM wParam, LPARAM lParam) -> Answer {
       w.options_->DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
       Win32Desk::DisplaysChanging();
       return 0;
     }},
    {WM_SETTINGCHANGE,
     [](MainWindow& w, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) -> Answer {
       if (wParam == SPI_SETWORKAREA) Win32Desk::DisplaysChanging();
       return ColoursChanged(w, wnd, msg, wParam, lParam);
     }},
    {WM_SYSCOLORCHANGE, ColoursChanged},
};

LRESULT Win32Application::MainWindow::Handle(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (host_->messages.IsTaskbarCreated(msg)) {  // registered at run time: not in the map
    host_->messages.TaskbarCreated();
    return 0;
  }
  for (const Route& route : kMessageMap) {
    if (route.msg != msg) continue;
    if (const Answer answer = route.handle(*this, wnd, msg, wParam, lParam)) return *answer;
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
  mainWindow_ = MainWindow(host_, form, options_);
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
    if (gallery_ && gallery_->PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMark dispatching(msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace lmf::win32
