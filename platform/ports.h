// The narrow interfaces through which the host reaches the outside world.
//
// The subsystem folders above are portable C++17 and talk to Windows only
// through these ports. adapters/ (the outermost layer) implements them on
// Win32 and libzip; the native tests implement them with in-memory fakes
// (tests/fakes/).
//
// Each port says what the product needs, in the product's words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lmf {

using WindowHandle = std::uintptr_t;
using ModuleHandle = std::uintptr_t;

// A file opened for reading in pieces, so that a large file is never held in
// memory whole.
class FileReader {
 public:
  virtual ~FileReader() = default;
  virtual std::uint64_t Size() = 0;
  // Reads up to `size` bytes from `offset`; `got` is 0 at the end. False when
  // the read fails.
  virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) = 0;
};
// A reader over bytes held in memory.
std::unique_ptr<FileReader> BytesReader(std::string bytes);

// Whole files and folders. Paths are Windows paths ("C:\APP\config.ini").
class Files {
 public:
  virtual ~Files() = default;
  // Reads the whole file; false when it is missing or unreadable.
  virtual bool Read(const std::string& path, std::string& data) = 0;
  // Replaces the file as a whole: a temporary file beside it, then a rename,
  // so a crash mid-save never leaves a truncated file. On failure `error`
  // receives the system's error text and the old file is untouched.
  virtual bool Write(const std::string& path, const std::string& data, std::string& error) = 0;
  // True for an existing file; a folder of that name is no file.
  virtual bool Exists(const std::string& path) = 0;
  // Names (no folder) of the entries of `folder` matching `pattern`
  // ("*.*", "*.lmfTheme"), in the order the system returns them.
  virtual std::vector<std::string> List(const std::string& folder, const std::string& pattern) = 0;
  virtual bool MakeFolder(const std::string& path) = 0;
  // The FILE_ATTRIBUTE_* bits of a file or folder; kNoFile when there is none.
  // A link (symbolic link, junction) carries the reparse-point bit.
  static constexpr std::uint32_t kNoFile = 0xFFFFFFFFu;
  virtual std::uint32_t Attributes(const std::string& path) = 0;
  virtual bool SetAttributes(const std::string& path, std::uint32_t attributes) = 0;
  // Opens the file for reading in pieces; null when it cannot be opened.
  virtual std::unique_ptr<FileReader> OpenRead(const std::string& path) = 0;
  // Renames a file, replacing the file `to` when there is one; fails when
  // that file is read-only or in use (a loaded DLL).
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Copies a file with its attributes, replacing the file `to`.
  virtual bool Duplicate(const std::string& from, const std::string& to) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  // Removes an empty folder; fails for one that holds anything.
  virtual bool RemoveFolder(const std::string& path) = 0;
  // Removes the temporary files that whole-file writes into `folder` left
  // when they were cut off (the process killed, the power gone).
  virtual void RemoveLeftovers(const std::string& folder) = 0;
  // The bytes this user may still write on the volume of `folder`;
  // kUnknownSpace when the system cannot tell.
  static constexpr std::uint64_t kUnknownSpace = ~std::uint64_t{0};
  virtual std::uint64_t FreeSpace(const std::string& folder) {
    (void)folder;
    return kUnknownSpace;
  }
};

// The eight exports of a widget DLL, and the optional ninth that names the
// photo's window.
enum class Export {
  InitPlugin,
  ExitPlugin,
  ConfigPlugin,
  MaskPlugin,
  AlphaOutPlugin,
  ChangePluginListNum,
  SetPluginAppActive,
  SetPluginAppDeActive,
  // HWND GetPluginWindow(PluginID): the photo's top-level window (a window
  // handle's 32 significant bits come back as the result). Optional.
  GetPluginWindow,
};
const char* ExportName(Export e);

struct InitArgs {
  WindowHandle appHandle = 0;
  WindowHandle hostWnd = 0;
  std::string appPath;
  std::string iniPath;
  std::string token;
  std::int32_t index = 0;
  bool isNew = false;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::string themeName;
};

struct CallResult {
  enum Kind { Ok, Missing, Fault };
  CallResult(Kind k = Ok, std::int32_t v = 0, std::string f = {}, std::string w = {})
      : kind(k), value(v), fault(std::move(f)), what(std::move(w)) {}
  Kind kind;
  std::int32_t value;  // the export's result, when it returns one
  std::string fault;   // text of a fault caught inside the call
  std::string what;    // its kind in a few words ("access violation"); "" when unknown
};

// Loading widget DLLs and calling their exports. Every call looks the export
// up again by its exact name; a fault inside the call (access violation,
// divide by zero, stack overflow, C++ or foreign exception) comes back as
// CallResult::Fault, never as a crash.
class WidgetLibraries {
 public:
  virtual ~WidgetLibraries() = default;
  // 0 on failure.
  virtual ModuleHandle Load(const std::string& dllPath) = 0;
  // A fault in the widget's own shut-down code comes back as Fault.
  virtual CallResult Free(ModuleHandle module) = 0;
  virtual CallResult Init(ModuleHandle module, const InitArgs& args) = 0;
  // Exports taking (PluginID, value): ExitPlugin, MaskPlugin (Boolean value),
  // AlphaOutPlugin, ChangePluginListNum; ConfigPlugin takes PluginID only and
  // the activation exports take nothing, so `pluginId`/`arg` are ignored there.
  virtual CallResult Call(ModuleHandle module, Export e, std::int32_t pluginId, std::int32_t arg) = 0;
};

// What the host leaves behind when its process dies of a fault that nothing
// caught (a widget's own thread, heap corruption) or of an abort: the record
// of the widget call last made, kept in memory while the host runs and
// written to a file only by the handler that runs as the process dies.
class CrashNotes {
 public:
  virtual ~CrashNotes() = default;
  // Where the record goes, and lines it carries besides the call (the time
  // of an earlier crash). The handler adds "Time=" (seconds since 1970, UTC),
  // "InCall=" (1 while the call had not returned) and "Module=" (the file
  // name of the module the fault lies in, "" when unknown).
  virtual void Arm(const std::string& path, const std::string& lines) = 0;
  // The record's lines for the widget call about to be made.
  virtual void CallStarts(const std::string& lines) = 0;
  virtual void CallEnded() = 0;
};

// Message boxes. `flags` are the MB_* values of the system's message box.
enum class BoxOwner { Application, MainWindow };
class Prompts {
 public:
  virtual ~Prompts() = default;
  // Shows a modal box and returns the pressed button's code (IDOK ...).
  virtual int Show(BoxOwner owner, const std::string& text, const std::string& caption,
                         unsigned flags) = 0;
};

enum class RegRoot { CurrentUser, ClassesRoot };
class Registry {
 public:
  virtual ~Registry() = default;
  // Opens `key` (creating it when missing), writes a REG_SZ value ("" is the
  // default value) and closes the key again.
  virtual bool SetString(RegRoot root, const std::string& key, const std::string& name,
                         const std::string& data) = 0;
  // Opens `key` (creating it when missing) and deletes the value; a missing
  // value is not a failure.
  virtual bool DeleteValue(RegRoot root, const std::string& key, const std::string& name) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  virtual void NotifyAssociationsChanged() = 0;
  virtual void OpenPage(const std::string& address) = 0;
  // Shows the folder in the system's file browser, owned by the main window.
  virtual void OpenFolder(const std::string& path) = 0;
};

// Machine facts and services the host computes with.
class System {
 public:
  virtual ~System() = default;
  // Today's local date in the user's regional short-date format.
  virtual std::string ShortDateToday() = 0;
  // MD5 of the bytes, as 32 lower-case hexadecimal digits.
  virtual std::string Md5Hex(const std::string& bytes) = 0;
  // Login name of the current user.
  virtual std::string UserName() = 0;
  // Per-user data protection of secrets kept in files, as Base64 text.
  virtual bool Protect(const std::string& plain, std::string& base64) = 0;
  virtual bool Unprotect(const std::string& base64, std::string& plain) = 0;
  // The text with every letter of the ANSI code page upper-cased, as the file
  // system does when it compares names ("\xE9t\xE9" and "\xC9T\xC9" name one file).
  virtual std::string UpperCase(const std::string& text) = 0;
};

// Windows of this and other processes.
class Windows {
 public:
  virtual ~Windows() = default;
  virtual void Show(WindowHandle wnd, bool visible) = 0;
  virtual WindowHandle FindMainWindow() = 0;  // top-level window of class TfrmMainLMF
  virtual std::intptr_t Send(WindowHandle wnd, unsigned msg, std::uintptr_t wParam,
                             std::intptr_t lParam) = 0;
  virtual void Post(WindowHandle wnd, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) = 0;
  // WM_COPYDATA with dwData 0 and the given bytes.
  virtual void SendCopyData(WindowHandle wnd, const std::string& bytes) = 0;
  // SetWindowPos HWND_TOP, no move, no size; with `activate` false the
  // window is raised without taking the foreground from anyone.
  virtual void BringToTop(WindowHandle wnd, bool activate) = 0;
  virtual unsigned RegisterMessage(const std::string& name) = 0;
  // True unless the message being handled was taken from the queue by one of
  // our own message loops and is handled right there, outside any call into
  // a widget: otherwise a photo's code may be on the stack (it sent the
  // message, or a modal loop of its own took it from the queue), and no
  // photo may be stopped under it.
  virtual bool PhotoCodeMayBeRunning() = 0;

  // Tray menu and show case.
  virtual void SetForeground(WindowHandle wnd) = 0;
  // The cursor in screen coordinates; false when it cannot be read.
  virtual bool CursorPos(int& x, int& y) = 0;
  // The extended style becomes exactly WS_EX_TOOLWINDOW.
  virtual void SetToolWindowStyle(WindowHandle wnd) = 0;
  // The top-level windows of the calling thread (the host's), in z-order.
  virtual std::vector<WindowHandle> ThreadTopLevelWindows() = 0;
};

// The process itself and its message loop.
class Process {
 public:
  virtual ~Process() = default;
  // Ends the process owning `wnd` (this process) with the code; never returns
  // on Windows.
  virtual void TerminateWindowOwner(WindowHandle wnd, unsigned exitCode) = 0;
  virtual void TrimWorkingSet() = 0;
  virtual void ProcessMessages() = 0;
  virtual void Terminate() = 0;  // the message loop ends after the current message
  // A line for a debugger watching the process (the program keeps no log
  // file): what a handler swallowed, and why going on is safe.
  virtual void Trace(const std::string& text) = 0;
};

// What the tray icon reports; the main form listens.
enum class MouseButton { Left, Right, Middle, Side };  // Side: either extra (X) button
class TrayEvents {
 public:
  virtual ~TrayEvents() = default;
  virtual void coolty1Click() = 0;                     // single left click
  virtual void coolty1DblClick() = 0;                  // double left click
  virtual void coolty1MouseDown(MouseButton button) = 0;
};

// The notification-area icon: the built-in picture until LoadIconFile.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void SetHint(const std::string& hint) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
  virtual bool LoadIconFile(const std::string& path) = 0;
  // Where clicks on the icon go; nullptr for nowhere.
  virtual void SetEvents(TrayEvents* events) = 0;
};

// What the hot-key manager reports: the pressed shortcut code and the id it
// was registered under.
class HotKeyEvents {
 public:
  virtual ~HotKeyEvents() = default;
  virtual void HKM_mainHotKeyPressed(int hotKey, int index) = 0;
};

// A shortcut code: the low byte is the virtual key, and these bits the
// modifiers held with it.
inline constexpr int kShortcutShift = 0x2000;
inline constexpr int kShortcutCtrl = 0x4000;
inline constexpr int kShortcutAlt = 0x8000;

// Global hot keys, registered from shortcut codes.
class HotKeys {
 public:
  virtual ~HotKeys() = default;
  // Returns the id of the registered key, 0 when it could not be registered.
  virtual int Register(int shortcut) = 0;
  virtual void Unregister(int id) = 0;
  virtual void SetEvents(HotKeyEvents* events) = 0;
  // The keyboard's own name of a virtual key ("Space", "Num +"); "" if none.
  virtual std::string KeyName(int virtualKey) = 0;
};

// What the show-case window reports to the form that runs it.
class OverlayEvents {
 public:
  virtual ~OverlayEvents() = default;
  virtual void FormCreate() = 0;  // while the window is being created
  virtual void FormMouseDown(MouseButton button) = 0;
  virtual void FormKeyDown(int key) = 0;
  virtual void FormClose() = 0;  // the window closes; it is freed right after
};

// The show-case window of class TfrmMask: borderless, black, no taskbar
// button, one at a time. It keeps its events object until it is freed.
class Overlay {
 public:
  virtual ~Overlay() = default;
  // Creates the hidden window; FormCreate runs inside. False on failure.
  virtual bool Create(std::unique_ptr<OverlayEvents> events) = 0;
  virtual bool Exists() const = 0;
  virtual void SetAlpha(int alpha) = 0;  // whole-window opacity, 0..255
  virtual void SetBounds(int left, int top, int width, int height) = 0;
  // Shows it above every other window.
  virtual void Show() = 0;
  // Gives it the keyboard, so it sees Esc first.
  virtual void Focus() = 0;
  // Hides it and runs FormClose; the window is freed once the current
  // message is done, so a handler of its own may close it.
  virtual void Close() = 0;
};

// One entry of a popup menu: a command, a separator or a submenu. Every
// entry keeps its caption as the item's text, so screen readers and tests
// can read an owner-drawn menu.
struct MenuEntry {
  std::string caption;
  int id = 0;  // what Popup returns when this entry is chosen; 0 for none
  bool separator = false;
  bool checked = false;
  bool disabled = false;
  std::vector<MenuEntry> submenu;  // a submenu when not empty
};

// Popup menus, painted the program's own way.
class Menus {
 public:
  virtual ~Menus() = default;
  // Opens the menu at the screen point (x, y) for `owner` and waits for the
  // user; returns the id of the chosen entry, 0 when none was chosen.
  virtual int Popup(WindowHandle owner, const std::vector<MenuEntry>& entries, int x, int y) = 0;
};

struct DownloadRequest {
  WindowHandle notifyWnd = 0;
  std::string filePath;
  std::string url;
  std::int32_t callbackFlag = 0;
};

// The network and file handles of one download, each opened once in this
// order; the destructor closes whatever is still open.
class NetTransfer {
 public:
  virtual ~NetTransfer() = default;
  // The root session, with the user's Windows connection settings.
  virtual bool OpenSession(const std::string& agent) = 0;
  // Always from the server, never from the cache; keeps the connection alive.
  virtual bool OpenAddress(const std::string& url) = 0;
  // The HTTP status of the opened address; 0 when it has none.
  virtual int StatusCode() = 0;
  // Creates or empties the local file for writing; nobody else may open it
  // while the download runs.
  virtual bool CreateLocalFile(const std::string& path) = 0;
  // False when the read fails; `got` is 0 at the end of the data.
  virtual bool Read(char* buffer, std::size_t size, std::size_t& got) = 0;
  virtual bool Write(const char* data, std::size_t size) = 0;
  // The free and the total bytes of the local file's volume; false when they
  // cannot be read.
  virtual bool LocalVolumeSpace(std::uint64_t& free, std::uint64_t& total) = 0;
  // Closes the file, then the address, then the session; false when the
  // file could not be closed (its last bytes may be lost).
  virtual bool Close() = 0;
};

// Starts one self-freeing download thread; false when it cannot be started.
class Downloads {
 public:
  virtual ~Downloads() = default;
  virtual bool Start(const DownloadRequest& request) = 0;
};

// How one line of the photo list is drawn. Colours are COLORREF values; a
// system colour index (COLOR_HIGHLIGHT ...), when not -1, stands instead.
struct PhotoLineDrawing {
  bool draw = false;  // false: the line stays as it is
  bool fillWindowColour = true;
  std::uint32_t fill = 0;
  int fillSystemColour = -1;
  bool frame = false;
  std::uint32_t frameColour = 0;
  int frameSystemColour = -1;
  std::uint32_t textColour = 0;
  int textSystemColour = -1;
  std::string picture;  // PNG file drawn scaled into the box with its transparency; "" for none
  int picLeft = 0, picTop = 0, picRight = 0, picBottom = 0;
  std::string text;
  int textX = 0, textY = 0;
  bool bold = false;
  bool focusRect = false;  // the system's dotted focus rectangle along the line
};

// The main form's handlers, one per message of its window that the form
// itself answers: the window's message map (adapters/win32) names which
// message goes to which. The host messages (WM_HOST_*, WM_COPYDATA,
// "TaskbarCreated", activation, end of session) go from that map straight
// to the host's handlers, and the options window's controls straight to
// theirs, not through the form.
class MainForm {
 public:
  virtual ~MainForm() = default;
  virtual void FormCreate(WindowHandle self) = 0;                    // WM_CREATE
  // WM_SHOWWINDOW with its status; false passes it on to the system.
  virtual bool FormShowWindow(bool show, int status) = 0;
  // WM_CLOSE: whether the window may close, then the close itself.
  virtual bool FormCloseQuery() = 0;
  virtual void FormClose() = 0;
  virtual void tmAlarmTimer() = 0;                                   // WM_TIMER
  // An error that escaped a handler, shown by the top-level error handler.
  virtual void HandleException(const std::string& text) = 0;
};
// Inside a catch block of an event that nothing may leave: hands the error to
// the form's top-level error handler, with "An unknown error occurred." for
// an error that is no std::exception.
void HandleEscapedError(MainForm& form);
// Inside a catch block: the error's own text, or `otherwise` for an error
// that is no std::exception.
std::string CaughtErrorText(const char* otherwise = "an error that is no std::exception");

// The application object: its hidden window, the instance mutex, the main
// form's window and the message loop.
class Application {
 public:
  virtual ~Application() = default;
  // The application's hidden top-level window; its extended style becomes
  // exactly WS_EX_TOOLWINDOW.
  virtual WindowHandle CreateAppWindow() = 0;
  // Creates the named mutex with initial ownership; `existed` tells whether
  // another process had created it already.
  virtual bool CreateInstanceMutex(const std::string& name, bool& existed) = 0;
  virtual void CloseInstanceMutex() = 0;
  // Waits until no other copy of the program installs a package, and keeps
  // the others waiting until the result goes: copies started together (the
  // user opened several packages at once) install one after the other.
  virtual std::shared_ptr<void> LockPackageInstall() = 0;
  // Creates the hidden main window of class TfrmMainLMF; the form's
  // FormCreate runs inside. Returns 0 on failure.
  virtual WindowHandle CreateMainWindow(MainForm& form) = 0;
  virtual void StartTimer(WindowHandle wnd, unsigned id, unsigned milliseconds) = 0;
  // Runs the message loop until Process::Terminate; returns the exit code.
  virtual int Run() = 0;
};

class Zip;
class Dialogs;

// The controls of the options window (the main form shown): its general page,
// its photo list and its two pages. Setting a control's value never runs the
// form's handler for it; the handlers run only for what the user does.
enum class OptionsControl {
  chb_autostart,     // check box: 0 or 1
  HK_Showconfig,     // hot-key box: a shortcut code
  trb_maskAlpha,     // slider 0..255; a value outside is clamped to the nearest end
  lbl_mask,          // label (text only)
  hk_main,           // hot-key box: a shortcut code
  chb_showtrayIcon,  // check box
  chb_customTray,    // check box
  edtTray,           // read-only edit box (text only)
  lb_pluginlist,     // the photo list: value is the selected line, -1 for none
  chb_hideFullScreen,  // check box
  edtHidePrograms,     // edit box (text only)
  cb_position,         // drop-down list of the position modes: the chosen one, -1 greyed with none
};

class OptionsWindow {
 public:
  virtual ~OptionsWindow() = default;
  virtual bool Shown() = 0;
  // Shows the page (0 general, 1 photo list) the next time the window is seen.
  virtual void SelectPage(int page) = 0;
  virtual int Value(OptionsControl c) = 0;
  virtual void SetValue(OptionsControl c, int value) = 0;
  virtual void SetText(OptionsControl c, const std::string& text) = 0;
  // What the user typed into an edit box.
  virtual std::string Text(OptionsControl c) = 0;
  // The photo list's lines, in order; the selection is lost.
  virtual void SetPhotoLines(const std::vector<std::string>& names) = 0;
  // The tool tips of the photo list's lines, in line order; "" for none.
  virtual void SetPhotoLineTips(const std::vector<std::string>& /*tips*/) {}
  virtual int PhotoLineCount() = 0;
  // The "Add" button's bottom left corner in screen coordinates.
  virtual void AddButtonBottomLeft(int& x, int& y) = 0;
  // The file-open dialog; false when cancelled. `filter` is "text|pattern".
  virtual bool ChooseFile(const std::string& title, const std::string& filter, std::string& path) = 0;
};

// Hashes and signatures: the system's own cryptography (CNG on Windows).
// Binary values are raw bytes in std::string.
class Crypto {
 public:
  virtual ~Crypto() = default;
  // The SHA-256 digest of `bytes` (32 bytes).
  virtual bool Sha256(const std::string& bytes, std::string& digest) = 0;
  // Whether `signature` (64 bytes, r then s) is the ECDSA P-256 signature of
  // SHA-256(`message`) by `publicKey` (64 bytes, X then Y). False for any
  // malformed input.
  virtual bool VerifyP256(const std::string& publicKey, const std::string& message, const std::string& signature) = 0;
  // For publishers (lmfpack): a new key pair (32-byte private scalar, 64-byte
  // public key) and a signature made with it.
  virtual bool NewKeyP256(std::string& privateKey, std::string& publicKey) = 0;
  virtual bool SignP256(const std::string& privateKey, const std::string& publicKey, const std::string& message,
                        std::string& signature) = 0;
  // Keys and signatures travel as base64 text (RFC 4648, with padding, no
  // line breaks). FromBase64 is strict: false for any text that is not the
  // canonical base64 of some bytes (stray characters, line breaks, missing or
  // extra padding), so one value has one spelling on every system.
  virtual std::string ToBase64(const std::string& bytes) = 0;
  virtual bool FromBase64(const std::string& text, std::string& bytes) = 0;
};

// Everything the host is given, one pointer per port.
struct Ports {
  Files* files = nullptr;
  WidgetLibraries* widgets = nullptr;
  Prompts* prompts = nullptr;
  Registry* registry = nullptr;
  Shell* shell = nullptr;
  System* system = nullptr;
  Windows* windows = nullptr;
  Process* process = nullptr;
  TrayIcon* tray = nullptr;
  HotKeys* hotkeys = nullptr;
  Downloads* downloads = nullptr;
  Application* application = nullptr;
  Menus* menus = nullptr;
  Zip* zip = nullptr;
  Dialogs* dialogs = nullptr;
  OptionsWindow* options = nullptr;
  Overlay* overlay = nullptr;
  CrashNotes* crash = nullptr;  // none: nothing is left behind
  Crypto* crypto = nullptr;
};


// ZIP packages, read through a FileReader and made in memory; the files
// themselves go through Files. Entry names are handed on byte for byte: what a name may do is the
// caller's judgement.
struct ZipEntryInfo {
  std::string name;
  std::uint8_t hostSystem = 0;  // high byte of "version made by": 0 MS-DOS, 3 Unix, 10 NTFS ...
  std::uint32_t externalAttributes = 0;
  std::uint64_t size = 0;  // uncompressed size, as the archive states it
};

class ZipArchive {
 public:
  virtual ~ZipArchive() = default;
  virtual const std::vector<ZipEntryInfo>& Entries() const = 0;
  // The entry's content, checked against its stored size and CRC; false for a
  // damaged entry, an unknown method or a password.
  virtual bool Extract(std::size_t index, std::string& data) = 0;
};

struct ZipSource {
  std::string name;  // relative, "/" between folders
  std::string data;
};

class Zip {
 public:
  virtual ~Zip() = default;
  // Reads the central directory of the archive in `file`, which the result
  // keeps and reads entries from; null when it is no readable ZIP archive.
  virtual std::unique_ptr<ZipArchive> Open(std::unique_ptr<FileReader> file) = 0;
  std::unique_ptr<ZipArchive> Open(std::string bytes) { return Open(BytesReader(std::move(bytes))); }
  // A new archive of `entries` in their order, deflated at `level`, without
  // comment or password.
  virtual bool Make(const std::vector<ZipSource>& entries, int level, std::string& bytes) = 0;
};

// The new-theme dialog's window, as its form sees it.
class NewThemeView {
 public:
  virtual ~NewThemeView() = default;
  virtual std::string NameText() = 0;   // edtname
  virtual std::string AuthorText() = 0;  // edtAuth
  virtual void SetAuthorText(const std::string& text) = 0;
  virtual void FocusName() = 0;
  // Ends the modal loop with the result (1 OK, 2 Cancel).
  virtual void SetModalResult(int result) = 0;
  // A message box owned by the dialog; `utf8Text` may hold any Unicode text.
  virtual int ShowBox(const std::string& utf8Text, const std::string& caption, unsigned flags) = 0;
};

// What the new-theme dialog's window asks of its form.
class NewThemeForm {
 public:
  virtual ~NewThemeForm() = default;
  virtual void FormCreate(NewThemeView& view) = 0;
  virtual void FormShow(NewThemeView& view) = 0;
  virtual void FormKeyDown(NewThemeView& view, int key) = 0;
  virtual void bt_OKClick(NewThemeView& view) = 0;
  virtual void bt_cancelClick(NewThemeView& view) = 0;
};

// The common file dialogs. `filter` pairs a description with its patterns,
// "|" between all parts ("Themes file(*.lmfTheme)|*.lmfTheme").
struct FileDialogOptions {
  std::string folder;
  std::string title;
  std::string filter;
  std::string defaultExt;
  std::string fileName;  // proposed name
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Owned by the main window; false when the user cancels. Neither dialog
  // insists on an existing file or asks before one is replaced.
  virtual bool OpenFile(const FileDialogOptions& options, std::string& path) = 0;
  virtual bool SaveFile(const FileDialogOptions& options, std::string& path) = 0;
  // Shows the new-theme dialog modally, owned by the application; returns its
  // modal result. The view passed to the form lives while the dialog does.
  virtual int ShowNewTheme(NewThemeForm& form) = 0;
};

}  // namespace lmf
