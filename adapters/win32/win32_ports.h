// The Win32 implementations of the host's ports.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/ports.h"
#include "adapters/win32/handles.h"
#include "settings/UntPub.h"

namespace lmf::win32 {

// The system's text for an error code, without the trailing line break.
std::string SystemErrorText(DWORD code);
// Text in the given code page as UTF-16, for the system's wide interfaces.
std::wstring Widen(const std::string& text, UINT codePage = CP_ACP);
// The window's DPI (the system's, for no window or an older system); layout
// numbers are given at 96 and scaled by it.
int DpiOf(HWND wnd);

class Win32Files : public Files {
 public:
  bool Read(const std::string& path, std::string& data) override;
  bool Write(const std::string& path, const std::string& data, std::string& error) override;
  bool Exists(const std::string& path) override;
  std::vector<std::string> List(const std::string& folder, const std::string& pattern) override;
  bool MakeFolder(const std::string& path) override;
  std::uint32_t Attributes(const std::string& path) override;
  bool SetAttributes(const std::string& path, std::uint32_t attributes) override;
  std::unique_ptr<FileReader> OpenRead(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Duplicate(const std::string& from, const std::string& to) override;
  bool RemoveFile(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  void RemoveLeftovers(const std::string& folder) override;
  std::uint64_t FreeSpace(const std::string& folder) override;
};

// Boxes are owned by the application's hidden window or the main window,
// whichever exists at the time.
class Win32Prompts : public Prompts {
 public:
  explicit Win32Prompts(const AppValues& app) : app_(app) {}
  int Show(BoxOwner owner, const std::string& text, const std::string& caption, unsigned flags) override;

 private:
  const AppValues& app_;
};

class Win32System : public System {
 public:
  ~Win32System() override;
  std::string ShortDateToday() override;
  std::string Md5Hex(const std::string& bytes) override;
  std::string UserName() override;
  bool Protect(const std::string& plain, std::string& base64) override;
  bool Unprotect(const std::string& base64, std::string& plain) override;
  std::string UpperCase(const std::string& text) override;

 private:
  // The hash provider, acquired at the first hash and kept: under Wine each
  // acquisition loads and each release unloads the provider's DLL, and a
  // token is hashed twice for every photo started.
  std::once_flag providerOnce_;
  std::uintptr_t provider_ = 0;
};

// A widget runs on the host's thread, so its SendMessage to the main window
// is a plain call that the system's InSendMessage does not report. Two marks
// tell it from a message taken from the queue, at no cost per message: our
// own message loops mark the message they dispatch, and the main window's
// procedure marks the message it handles. The message handled was taken from
// the queue by our own loop when it is the one dispatched.
class HandlingMark {  // in the main window's procedure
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
  void BringToTop(WindowHandle wnd) override;
  unsigned RegisterMessage(const std::string& name) override;
  bool PhotoCodeMayBeRunning() override;
  void SetForeground(WindowHandle wnd) override;
  bool CursorPos(int& x, int& y) override;
  void SetToolWindowStyle(WindowHandle wnd) override;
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


// A hidden top-level tool window of the class (registered on first use)
// whose creation parameter is `self`. Never shown; it only takes messages.
HWND CreateHiddenWindow(const char* className, WNDPROC proc, void* self);
// A function of a system DLL that the host needs only for a rare task (file
// dialogs, data protection): the DLL is loaded from the system folder on
// first use and stays for the life of the process, so it costs nothing at
// start. Null when it cannot be had.
template <typename Fn>
Fn SystemFunction(const char* dll, const char* name) {
  HMODULE module = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER) module = LoadLibraryA(dll);  // an older system
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The focus is always shown: clears the "hide focus" UI state of the
// top-level window `top` and its controls, which a window opened with the
// mouse may start with (no focus rectangle on its buttons until a key is
// pressed).
inline void ShowFocusCues(HWND top) {
  if (SendMessageA(top, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS)
    SendMessageA(top, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

// Inside a catch block of a window procedure, which nothing may leave: the
// handlers report their own errors, and a debugger hears what was dropped.
void TraceSwallowed(const char* where);
// The object a window was created for: stored on WM_NCCREATE, read after.
template <class T>
T* WindowObject(HWND wnd, UINT msg, LPARAM lParam) {
  if (msg == WM_NCCREATE)
    SetWindowLongPtrA(wnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
  return reinterpret_cast<T*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
}

// The tray icon, the hot-key manager, the menu painter and the show-case
// window each have a file of their own in this folder.

// The notification-area icon. Its hidden window gets the shell's
// callback message kTrayCallbackMessage (lParam the mouse message).
inline constexpr char kTrayWindowClass[] = "LumifoldTrayIcon";
inline constexpr UINT kTrayCallbackMessage = WM_APP + 1;
inline constexpr UINT kTrayIconId = 1;
inline constexpr int kBuiltInIconResource = 1;

class Win32TrayIcon : public TrayIcon {
 public:
  Win32TrayIcon();
  // Never leaves a ghost icon behind.
  ~Win32TrayIcon() override;
  Win32TrayIcon(const Win32TrayIcon&) = delete;
  Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;
  void SetHint(const std::string& hint) override;
  void SetVisible(bool visible) override;
  bool Visible() const override { return visible_; }
  bool LoadIconFile(const std::string& path) override;
  void SetEvents(TrayEvents* events) override { events_ = events; }

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnCallback(LPARAM mouseMessage);
  bool Notify(DWORD action);
  HICON CurrentIcon() const { return custom_ ? custom_.get() : builtIn_; }

  WindowOwner wnd_;
  HICON builtIn_ = nullptr;  // a shared resource icon: the system owns it
  IconOwner custom_;         // ours, destroyed when replaced
  std::string hint_;
  bool visible_ = false;
  bool added_ = false;
  bool afterDoubleClick_ = false;
  TrayEvents* events_ = nullptr;
};

// System-wide hot keys on a hidden window of their own.
inline constexpr char kHotKeyWindowClass[] = "LumifoldHotKeys";

class Win32HotKeys : public HotKeys {
 public:
  Win32HotKeys();
  ~Win32HotKeys() override;
  Win32HotKeys(const Win32HotKeys&) = delete;
  Win32HotKeys& operator=(const Win32HotKeys&) = delete;
  int Register(int shortcut) override;
  void Unregister(int id) override;
  void SetEvents(HotKeyEvents* events) override { events_ = events; }
  std::string KeyName(int virtualKey) override;

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  WindowOwner wnd_;  // the system drops a window's hot keys with the window
  int next_ = 1;
  HotKeyEvents* events_ = nullptr;
};

// Popup menus, every item owner-drawn by our painter and still carrying its
// caption as the item's string.
class Win32Menus : public Menus {
 public:
  int Popup(WindowHandle owner, const std::vector<MenuEntry>& entries, int x, int y) override;
};

// The show case's window, class TfrmMask, owned by the application's hidden
// window so it has no taskbar button.
inline constexpr char kMaskWindowClass[] = "TfrmMask";
// The overlay shows no caption; its window text is its name for screen readers.
inline constexpr char kMaskAccessibleName[] = "Show case";

class Win32Overlay : public Overlay {
 public:
  explicit Win32Overlay(const AppValues& app) : app_(app) {}
  ~Win32Overlay() override;
  Win32Overlay(const Win32Overlay&) = delete;
  Win32Overlay& operator=(const Win32Overlay&) = delete;
  bool Create(std::unique_ptr<OverlayEvents> events) override;
  bool Exists() const override { return wnd_ != nullptr; }
  void SetAlpha(int alpha) override;
  void SetBounds(int left, int top, int width, int height) override;
  void Show() override;
  void Focus() override;
  void Close() override;

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

  const AppValues& app_;
  WindowOwner wnd_;
  std::unique_ptr<OverlayEvents> events_;
  // Closed windows until their release message; each keeps its events
  // object, whose handler may still be running when it closes.
  std::vector<std::pair<WindowOwner, std::unique_ptr<OverlayEvents>>> closing_;
};

class Win32WidgetLibraries : public WidgetLibraries {
 public:
  ModuleHandle Load(const std::string& dllPath) override;
  CallResult Free(ModuleHandle module) override;
  CallResult Init(ModuleHandle module, const InitArgs& args) override;
  CallResult Call(ModuleHandle module, Export e, std::int32_t pluginId, std::int32_t arg) override;
};

// The crash notes live with the fault guard (fault_guard.cpp), whose
// handlers write them.
class Win32CrashNotes : public CrashNotes {
 public:
  void Arm(const std::string& path, const std::string& lines) override;
  void CallStarts(const std::string& lines) override;
  void CallEnded() override;
};

class Win32Registry : public Registry {
 public:
  bool SetString(RegRoot root, const std::string& key, const std::string& name, const std::string& data) override;
  bool DeleteValue(RegRoot root, const std::string& key, const std::string& name) override;
};

class Win32Shell : public Shell {
 public:
  explicit Win32Shell(const AppValues& app) : app_(app) {}
  void NotifyAssociationsChanged() override;
  void OpenPage(const std::string& address) override;
  void OpenFolder(const std::string& path) override;

 private:
  const AppValues& app_;
};

class Win32Downloads : public Downloads {
 public:
  bool Start(const DownloadRequest& request) override;
};

// The options window's controls, built on the main window before its
// FormCreate runs: two pages without visible tabs above the bottom panel
// with "OK" and "Cancel". The layout numbers are at 96 dpi and scaled by the
// window's DPI.
class Win32OptionsWindow : public OptionsWindow {
 public:
  Win32OptionsWindow() = default;
  ~Win32OptionsWindow() override;
  Win32OptionsWindow(const Win32OptionsWindow&) = delete;
  Win32OptionsWindow& operator=(const Win32OptionsWindow&) = delete;

  // Builds the controls on `main` (inside its WM_CREATE) and sizes and
  // centres it; their events go to `form`.
  void Create(HWND main, MainForm& form);
  // The main window's messages that belong to the controls; true when
  // handled, with `result` as the answer.
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // For every message taken from the queue: the form's key preview, then
  // the dialog keys (Tab, Enter for "OK"). True when the message was used.
  bool PreTranslate(MSG& msg);

  bool Shown() override;
  void SelectPage(int page) override;
  int Value(OptionsControl c) override;
  void SetValue(OptionsControl c, int value) override;
  void SetText(OptionsControl c, const std::string& text) override;
  void SetPhotoLines(const std::vector<std::string>& names) override;
  void SetPhotoLineTips(const std::vector<std::string>& tips) override;
  int PhotoLineCount() override;
  void AddButtonBottomLeft(int& x, int& y) override;
  bool ChooseFile(const std::string& title, const std::string& filter, std::string& path) override;

 private:
  HWND Control(OptionsControl c) const;
  int Scale(int v) const;
  void MakeFonts();
  void MakeButtonPictures();
  void Layout();
  // A label at its 96-dpi place, sized to its text.
  void FitLabel(HWND label, int x, int y);
  void DrawPhotoLine(const DRAWITEMSTRUCT& item);
  // The photo list's own messages: its accessible object, and the places
  // of its lines' tool tips as it scrolls.
  static LRESULT CALLBACK PhotoListProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  void PlaceLineTips();
  // Where the context menu opens from the keyboard: below the selected line,
  // else at the list's corner.
  POINT KeyboardMenuPoint() const;
  // An event from the message loop, where nothing may escape.
  void RaiseFromLoop(OptionsEvent e, int arg = 0, int x = 0, int y = 0);

  HWND main_ = nullptr;
  MainForm* form_ = nullptr;
  HWND pages_[2] = {};
  HWND panel_ = nullptr;
  HWND tooltip_ = nullptr;
  HWND lineTips_ = nullptr;        // the photo lines' tool tips: one tool per line that has one
  std::vector<std::string> tips_;  // by line
  GdiObject font_;
  GdiObject boldFont_;
  std::vector<ImageListOwner> pictures_;  // the buttons' small pictures
  int dpi_ = 96;
  int page_ = 0;
  int sliderPos_ = 0;  // the slider's position the form knows of
  HWND lastFocus_ = nullptr;
};

class Win32Application : public Application {
 public:
  explicit Win32Application(HINSTANCE instance) : instance_(instance) {}
  WindowHandle CreateAppWindow() override;
  bool CreateInstanceMutex(const std::string& name, bool& existed) override;
  void CloseInstanceMutex() override;
  std::shared_ptr<void> LockPackageInstall() override;
  WindowHandle CreateMainWindow(MainForm& form) override;
  void StartTimer(WindowHandle wnd, unsigned id, unsigned milliseconds) override;
  int Run() override;
  // The controls of the main window, which doubles as the options window.
  Win32OptionsWindow& Options() { return options_; }

 private:
  // The window of class TfrmMainLMF: its message map and procedure.
  class MainWindow {
   public:
    MainWindow() = default;
    MainWindow(MainForm& form, Win32OptionsWindow& options) : form_(&form), options_(&options) {}
    static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

   private:
    LRESULT Handle(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    MainForm* form_ = nullptr;
    Win32OptionsWindow* options_ = nullptr;
  };

  HINSTANCE instance_;
  Win32OptionsWindow options_;
  MainWindow mainWindow_;
  HWND appWnd_ = nullptr;  // lives as long as the process
  KernelHandle mutex_;
};

// The common file dialogs and the new-theme dialog.
class Win32Dialogs : public Dialogs {
 public:
  explicit Win32Dialogs(const AppValues& app) : app_(app) {}
  bool OpenFile(const FileDialogOptions& options, std::string& path) override;
  bool SaveFile(const FileDialogOptions& options, std::string& path) override;
  int ShowNewTheme(NewThemeForm& form) override;

 private:
  const AppValues& app_;
};

}  // namespace lmf::win32
