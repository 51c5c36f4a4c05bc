// In-memory fakes of the host's ports, and a fixture that wires them up.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ports.h"
#include "settings/UntPub.h"

namespace lmf::test {

// A case-insensitive file system of "C:\APP\..." paths. Folders exist
// implicitly above every file; List returns entries in creation order.
class FakeFiles : public Files {
 public:
  bool Read(const std::string& path, std::string& data) override;
  bool Write(const std::string& path, const std::string& data, std::string& error) override;
  bool Exists(const std::string& path) override;
  std::vector<std::string> List(const std::string& folder, const std::string& pattern) override;
  bool MakeFolder(const std::string& path) override;

  void Put(const std::string& path, const std::string& data);
  std::string Get(const std::string& path) const;  // "" when missing
  bool Has(const std::string& path) const;
  void Remove(const std::string& path);

  std::set<std::string> failWrites;  // lower-cased paths whose writes fail
  std::map<std::string, int> reads, writes;  // per lower-cased path

 private:
  struct Entry {
    std::string path;
    std::string data;
    bool folder = false;
    long order = 0;
  };
  void AddFolders(const std::string& path);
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
  void Free(ModuleHandle module) override;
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
    base64 = "P:" + plain;
    return true;
  }
  bool Unprotect(const std::string& base64, std::string& plain) override {
    if (base64.rfind("P:", 0) != 0) return false;
    plain = base64.substr(2);
    return true;
  }
  std::string date = "12/15/2026";
  std::string user = "alice";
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
  void BringToTop(WindowHandle wnd) override { broughtToTop.push_back(wnd); }
  unsigned RegisterMessage(const std::string& name) override { return name == "TaskbarCreated" ? 0xC123 : 0xC200; }
  bool InSendMessage() override { return inSend; }
  void SetForeground(WindowHandle wnd) override { foreground.push_back(wnd); }
  bool CursorPos(int& x, int& y) override {
    x = cursorX;
    y = cursorY;
    return cursorKnown;
  }
  void SetToolWindowStyle(WindowHandle wnd) override { toolWindowStyled.push_back(wnd); }

  WindowHandle mainWindow = 0;
  bool inSend = false;
  std::map<WindowHandle, bool> shown;
  std::vector<Msg> sent, posted;
  std::vector<WindowHandle> broughtToTop;
  std::vector<WindowHandle> foreground, toolWindowStyled;
  int cursorX = 640, cursorY = 1000;
  bool cursorKnown = true;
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
  int assocNotices = 0;
  std::vector<std::string> opened;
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
  WindowHandle CreateMainWindow(MainForm& form) override {
    mainWindowCreated = true;
    form.FormCreate(mainWindow);
    return mainWindow;
  }
  void StartTimer(WindowHandle wnd, unsigned id, unsigned ms) override { timers.push_back({wnd, ms}); }
  int Run() override { return runResult; }

  WindowHandle appWindow = 0xA0, mainWindow = 0xB0;
  bool mutexExists = false, mutexCreated = false, mutexClosed = false, mainWindowCreated = false;
  std::string mutexName;
  std::vector<std::pair<WindowHandle, unsigned>> timers;
  int runResult = 0;
};

// A Program wired to fresh fakes, with AppDir C:\APP\.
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
  FakeMenus menus;
  FakeOverlay overlay;
  Program p;
};

}  // namespace lmf::test
