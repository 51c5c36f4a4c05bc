// In-memory fakes of the host's ports, and a fixture that wires them up.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ports.h"
#include "adapters/libzip/zip_libzip.h"
#include "adapters/openssl/crypto_openssl.h"
#include "startup/host.h"
#include "settings/text.h"

namespace lmf::test {

// A case-insensitive file system of "C:\APP\..." paths. Folders exist
// implicitly above every file; List returns entries in creation order.
class FakeFiles : public Files {
 public:
  bool Read(const std::string& path, std::string& data) override;
  // Fails over a read-only file, as the rename over one does on Windows.
  bool Write(const std::string& path, const std::string& data, std::string& error) override;
  bool Exists(const std::string& path) override;
  std::vector<std::string> List(const std::string& folder, const std::string& pattern) override;
  bool MakeFolder(const std::string& path) override;
  // Folders carry FILE_ATTRIBUTE_DIRECTORY, files what was set (NORMAL at
  // first); paths in `links` carry the reparse-point bit as well.
  std::uint32_t Attributes(const std::string& path) override;
  bool SetAttributes(const std::string& path, std::uint32_t attributes) override;
  std::unique_ptr<FileReader> OpenRead(const std::string& path) override;
  // Fails over a read-only file or one in `inUse`, as on Windows.
  bool Rename(const std::string& from, const std::string& to) override;
  bool Duplicate(const std::string& from, const std::string& to) override;
  bool RemoveFile(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  // The fake's writes leave nothing behind; what a test puts there as
  // "<name>.tmp~" stands for a cut-off write.
  void RemoveLeftovers(const std::string& folder) override;
  std::uint64_t FreeSpace(const std::string&) override { return freeSpace; }

  void Put(const std::string& path, const std::string& data);
  std::string Get(const std::string& path) const;  // "" when missing
  bool Has(const std::string& path) const;
  void Remove(const std::string& path);
  std::vector<std::string> Paths() const;  // every file and folder, as created

  std::set<std::string> failWrites;  // lower-cased paths whose writes fail
  std::set<std::string> links;       // lower-cased paths that are links
  std::set<std::string> inUse;       // lower-cased paths that cannot be replaced (a loaded DLL)
  std::uint64_t freeSpace = kUnknownSpace;
  std::map<std::string, int> reads, writes;  // per lower-cased path
  // A process killed in the middle of its work: once `changesLeft` changes
  // (writes, renames, copies, removals, new folders, attributes) are made,
  // every further change fails. -1: no end. `changes` counts those made.
  long changesLeft = -1, changes = 0;

 private:
  struct Entry {
    std::string path;
    std::string data;
    bool folder = false;
    long order = 0;
    std::uint32_t attributes = 0x80;
  };
  void AddFolders(const std::string& path);
  bool Killed();
  std::map<std::string, Entry> entries_;
  long next_ = 0;
};

// Answers every box with `answer` and records it.
class FakePrompts : public Prompts {
 public:
  struct Box {
    BoxOwner owner;
    std::string text, caption;
    unsigned flags;
  };
  int Show(BoxOwner owner, const std::string& text, const std::string& caption, unsigned flags) override {
    boxes.push_back({owner, text, caption, flags});
    if (onBox) onBox(boxes.back());
    return answer;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const Box& b : boxes) t.push_back(b.text);
    return t;
  }
  std::vector<Box> boxes;
  int answer = 1;
  std::function<void(const Box&)> onBox;
};

// Widget DLLs by path; records every call the host makes.
class FakeWidgetLibraries : public WidgetLibraries {
 public:
  struct Dll {
    std::set<Export> missing;
    std::map<Export, std::int32_t> results;  // default: Init returns 1000 + load number, others 0
    std::map<Export, std::string> faults;    // a fault with this text
    bool loadFails = false;
  };
  struct Call {
    std::string dll;
    ModuleHandle module;
    Export e;
    std::int32_t pluginId;
    std::int32_t arg;
    InitArgs init;
  };

  ModuleHandle Load(const std::string& dllPath) override;
  CallResult Free(ModuleHandle module) override;
  CallResult Init(ModuleHandle module, const InitArgs& args) override;
  CallResult Call(ModuleHandle module, Export e, std::int32_t pluginId, std::int32_t arg) override;

  Dll& Add(const std::string& dllPath);  // `dllPath` also gets a file in `files`
  FakeFiles* files = nullptr;
  std::vector<struct Call> CallsOf(Export e) const;

  std::map<std::string, Dll> dlls;  // by lower-cased path
  std::vector<struct Call> calls;
  std::map<ModuleHandle, std::string> loaded;  // live handles
  int loads = 0, frees = 0;
  std::function<void(const struct Call&)> onCall;

 private:
  CallResult Answer(ModuleHandle module, Export e, const struct Call& c);
  ModuleHandle next_ = 0x1000;
};

class FakeSystem : public System {
 public:
  std::string ShortDateToday() override { return date; }
  // Not a digest: a readable stand-in that shows what was hashed.
  std::string Md5Hex(const std::string& bytes) override { return "md5(" + bytes + ")"; }
  std::string UserName() override { return user; }
  bool Protect(const std::string& plain, std::string& base64) override {
    if (protectFails) return false;
    base64 = "P:" + plain;
    return true;
  }
  bool Unprotect(const std::string& base64, std::string& plain) override {
    if (unprotectFails || base64.rfind("P:", 0) != 0) return false;
    plain = base64.substr(2);
    return true;
  }
  std::string UpperCase(const std::string& text) override { return UpperWindows1252(text); }
  std::string date = "12/15/2026";
  std::string user = "alice";
  bool protectFails = false, unprotectFails = false;
};

class FakeWindows : public Windows {
 public:
  struct Msg {
    WindowHandle wnd;
    unsigned msg;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::string copyData;
  };
  void Show(WindowHandle wnd, bool visible) override { shown[wnd] = visible; }
  WindowHandle FindMainWindow() override { return mainWindow; }
  std::intptr_t Send(WindowHandle wnd, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override {
    sent.push_back({wnd, msg, wParam, lParam, {}});
    return 0;
  }
  void Post(WindowHandle wnd, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override {
    posted.push_back({wnd, msg, wParam, lParam, {}});
  }
  void SendCopyData(WindowHandle wnd, const std::string& bytes) override {
    sent.push_back({wnd, 0x004A, 0, 0, bytes});
  }
  void BringToTop(WindowHandle wnd, bool activate) override {
    broughtToTop.push_back(wnd);
    if (activate) activatedByRaise.push_back(wnd);
  }
  unsigned RegisterMessage(const std::string& name) override { return name == "TaskbarCreated" ? 0xC123 : 0xC200; }
  bool PhotoCodeMayBeRunning() override { return photoCodeRunning; }
  void SetForeground(WindowHandle wnd) override { foreground.push_back(wnd); }
  bool CursorPos(int& x, int& y) override {
    x = cursorX;
    y = cursorY;
    return cursorKnown;
  }
  void SetToolWindowStyle(WindowHandle wnd) override { toolWindowStyled.push_back(wnd); }
  std::vector<WindowHandle> ThreadTopLevelWindows() override { return threadWindows; }

  WindowHandle mainWindow = 0;
  bool photoCodeRunning = false;
  std::map<WindowHandle, bool> shown;
  std::vector<Msg> sent, posted;
  std::vector<WindowHandle> broughtToTop, activatedByRaise;
  std::vector<WindowHandle> foreground, toolWindowStyled;
  int cursorX = 640, cursorY = 1000;
  bool cursorKnown = true;
  std::vector<WindowHandle> threadWindows;  // a widget's InitPlugin may add its own
};

class FakeProcess : public Process {
 public:
  void TerminateWindowOwner(WindowHandle wnd, unsigned exitCode) override {
    terminatedWith = static_cast<int>(exitCode);
    terminatedWindow = wnd;
  }
  void TrimWorkingSet() override { ++trims; }
  void ProcessMessages() override {
    ++processed;
    if (onProcessMessages) onProcessMessages();
  }
  void Terminate() override { ++terminateRequests; }
  void Trace(const std::string& text) override { traces.push_back(text); }
  std::vector<std::string> traces;

  int terminatedWith = -1;
  WindowHandle terminatedWindow = 0;
  int trims = 0, processed = 0, terminateRequests = 0;
  std::function<void()> onProcessMessages;
};

class FakeTray : public TrayIcon {
 public:
  void SetHint(const std::string& h) override { hint = h; }
  void SetVisible(bool v) override { visible = v; }
  bool Visible() const override { return visible; }
  bool LoadIconFile(const std::string& path) override {
    iconPath = path;
    return true;
  }
  void SetEvents(TrayEvents* e) override { events = e; }
  std::string hint, iconPath;
  bool visible = false;
  TrayEvents* events = nullptr;
};

// A system-wide table of combinations: a combination held by a live id, or
// listed in `taken` (another program's), is refused with 0. Ids count up from 1.
class FakeHotKeys : public HotKeys {
 public:
  int Register(int shortcut) override;
  void Unregister(int id) override;
  void SetEvents(HotKeyEvents* e) override { events = e; }
  std::string KeyName(int virtualKey) override;
  int IdOf(int shortcut) const;  // 0 when not registered

  std::vector<int> registered, unregistered;  // every attempt, every release
  std::map<int, int> live;                    // id -> shortcut
  std::set<int> taken;
  std::map<int, std::string> keyNames;  // virtual key -> name; default none
  HotKeyEvents* events = nullptr;

 private:
  int next_ = 1;
};

// Records each popup and answers with the entry whose caption path (e.g.
// {"Add Photo", "Clock"}) is `choose`; none when empty or not found.
class FakeMenus : public Menus {
 public:
  int Popup(WindowHandle owner, const std::vector<MenuEntry>& entries, int x, int y) override;
  struct Shown {
    WindowHandle owner;
    std::vector<MenuEntry> entries;
    int x, y;
  };
  std::vector<Shown> shown;
  std::vector<std::string> choose;
  std::function<void()> onPopup;
};

// The show-case window as a record: whether one exists, what was set on it,
// and the order of what happened (with the widget calls, via `log`).
class FakeOverlay : public Overlay {
 public:
  bool Create(std::unique_ptr<OverlayEvents> events) override;
  bool Exists() const override { return events_ != nullptr; }
  void SetAlpha(int a) override { alpha = a; }
  void SetBounds(int l, int t, int w, int h) override {
    bounds = {l, t, w, h};
    Note("bounds");
  }
  void Show() override {
    visible = true;
    Note("show");
  }
  void Focus() override { Note("focus"); }
  void Close() override;
  OverlayEvents* events() { return events_.get(); }

  int alpha = -1, created = 0, closed = 0;
  std::vector<int> bounds;
  bool visible = false, createFails = false;
  std::vector<std::string>* log = nullptr;

 private:
  void Note(const std::string& what) {
    if (log) log->push_back(what);
  }
  std::unique_ptr<OverlayEvents> events_;
};

class FakeRegistry : public Registry {
 public:
  struct Write {
    RegRoot root;
    std::string key, name, data;
  };
  bool SetString(RegRoot root, const std::string& key, const std::string& name, const std::string& data) override;
  bool DeleteValue(RegRoot root, const std::string& key, const std::string& name) override;
  std::string Value(RegRoot root, const std::string& key, const std::string& name) const;  // "<none>" if absent
  bool Has(RegRoot root, const std::string& key, const std::string& name) const;

  std::vector<Write> writes;
  std::map<std::string, std::string> values;  // "root|lower key|lower name" -> data
  std::set<std::string> failKeys;             // lower-cased keys whose writes fail
};

class FakeShell : public Shell {
 public:
  void NotifyAssociationsChanged() override { ++assocNotices; }
  void OpenPage(const std::string& address) override { opened.push_back(address); }
  void OpenFolder(const std::string& path) override { openedFolders.push_back(path); }
  int assocNotices = 0;
  std::vector<std::string> opened, openedFolders;
};

class FakeDownloads : public Downloads {
 public:
  bool Start(const DownloadRequest& request) override {
    started.push_back(request);
    return startResult;
  }
  std::vector<DownloadRequest> started;
  bool startResult = true;
};

class FakeApplication : public Application {
 public:
  WindowHandle CreateAppWindow() override { return appWindow; }
  bool CreateInstanceMutex(const std::string& name, bool& existed) override {
    mutexName = name;
    existed = mutexExists;
    mutexCreated = true;
    return true;
  }
  void CloseInstanceMutex() override { mutexClosed = true; }
  std::shared_ptr<void> LockPackageInstall() override {
    ++installLocks;
    return std::shared_ptr<void>(this, [this](void*) { ++installUnlocks; });
  }
  int installLocks = 0, installUnlocks = 0;
  WindowHandle CreateMainWindow(MainForm& form) override {
    mainWindowCreated = true;
    form.FormCreate(mainWindow);
    return mainWindow;
  }
  void StartTimer(WindowHandle wnd, unsigned id, unsigned ms) override { timers.push_back({wnd, ms}); }
  int Run() override {
    if (runThrows) throw std::runtime_error("the loop broke");
    return runResult;
  }

  WindowHandle appWindow = 0xA0, mainWindow = 0xB0;
  bool mutexExists = false, mutexCreated = false, mutexClosed = false, mainWindowCreated = false;
  std::string mutexName;
  std::vector<std::pair<WindowHandle, unsigned>> timers;
  int runResult = 0;
  bool runThrows = false;
};

// The new-theme dialog as a script: `onShow` plays the user's part against
// the form (typing, keys, clicks) until a modal result is set.
class FakeNewThemeView : public NewThemeView {
 public:
  std::string NameText() override { return name; }
  std::string AuthorText() override { return author; }
  void SetAuthorText(const std::string& text) override { author = text; }
  void FocusName() override { ++nameFocused; }
  void SetModalResult(int result) override { modalResult = result; }
  int ShowBox(const std::string& utf8Text, const std::string& caption, unsigned flags) override {
    boxes.push_back(utf8Text);
    boxFlags.push_back(flags);
    return 1;
  }
  std::string name = "New Theme", author;
  int nameFocused = 0, modalResult = 0;
  std::vector<std::string> boxes;
  std::vector<unsigned> boxFlags;
};

class FakeDialogs : public Dialogs {
 public:
  bool OpenFile(const FileDialogOptions& options, std::string& path) override {
    opens.push_back(options);
    path = answer;
    return !answer.empty();
  }
  bool SaveFile(const FileDialogOptions& options, std::string& path) override {
    saves.push_back(options);
    path = answer;
    return !answer.empty();
  }
  int ShowNewTheme(NewThemeForm& form) override {
    view = FakeNewThemeView();
    form.FormCreate(view);
    form.FormShow(view);
    if (onNewTheme) onNewTheme(form, view);
    return view.modalResult ? view.modalResult : 2;
  }
  std::string answer;  // the chosen path; empty cancels
  std::vector<FileDialogOptions> opens, saves;
  FakeNewThemeView view;
  std::function<void(NewThemeForm&, FakeNewThemeView&)> onNewTheme;
};

// The options window's controls in memory. The slider clamps like the real
// one; the window counts as shown while FakeWindows says the main window is.
class FakeOptionsWindow : public OptionsWindow {
 public:
  explicit FakeOptionsWindow(FakeWindows& windows, WindowHandle main) : windows_(windows), main_(main) {}
  bool Shown() override { return windows_.shown.count(main_) && windows_.shown[main_]; }
  void SelectPage(int p) override { page = p; }
  int Value(OptionsControl c) override { return values[c]; }
  void SetValue(OptionsControl c, int value) override {
    if (c == OptionsControl::trb_maskAlpha) value = value < 0 ? 0 : value > 255 ? 255 : value;
    if (c == OptionsControl::lb_pluginlist && (value < -1 || value >= PhotoLineCount())) value = -1;
    values[c] = value;
  }
  void SetText(OptionsControl c, const std::string& text) override { texts[c] = text; }
  std::string Text(OptionsControl c) override { return texts[c]; }
  void SetPhotoLines(const std::vector<std::string>& names) override {
    lines = names;
    values[OptionsControl::lb_pluginlist] = -1;
    ++fills;
  }
  int PhotoLineCount() override { return static_cast<int>(lines.size()); }
  void AddButtonBottomLeft(int& x, int& y) override {
    x = addButtonX;
    y = addButtonY;
  }
  bool ChooseFile(const std::string& title, const std::string& filter, std::string& path) override {
    dialogs.push_back(title + "|" + filter);
    path = chosenFile;
    return !chosenFile.empty();
  }

  int page = -2;
  std::map<OptionsControl, int> values{{OptionsControl::lb_pluginlist, -1}};
  std::map<OptionsControl, std::string> texts;
  std::vector<std::string> lines;
  int fills = 0;
  int addButtonX = 0, addButtonY = 0;
  std::string chosenFile;  // "" cancels the dialog
  std::vector<std::string> dialogs;

 private:
  FakeWindows& windows_;
  WindowHandle main_;
};

// A Host wired to fresh fakes, with AppDir C:\APP\.
struct FakeHost {
  FakeHost();
  FakeFiles files;
  FakeWidgetLibraries widgets;
  FakePrompts prompts;
  FakeRegistry registry;
  FakeShell shell;
  FakeSystem system;
  FakeWindows windows;
  FakeProcess process;
  FakeTray tray;
  FakeHotKeys hotkeys;
  FakeDownloads downloads;
  FakeApplication application;
  FakeDialogs dialogs;
  LibZip zip;  // libzip is portable: the real thing
  OpenSslCrypto crypto;  // the system's libcrypto: real signatures, as on Windows
  FakeOptionsWindow options{windows, application.mainWindow};
  FakeMenus menus;
  FakeOverlay overlay;
  Host p;
};

// ProgramMain with a main form of the product's own.
int RunProgramMain(Host& p, const std::string& exePath, const std::vector<std::string>& args);

}  // namespace lmf::test
