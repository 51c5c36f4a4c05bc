/*
 * Replaces the host's ports with in-memory fakes, so that program code runs in tests without
 * touching the disk, real DLLs, the registry or windows. Tests set up state and failures in plain
 * containers such as `failWrites`, `dlls` or `taken`, run the code, then read what was recorded.
 * FakeHost ties the fakes together by putting their addresses into the port table of its Host. The
 * widget libraries share its file fake, so an added DLL also exists as a file. Lookups fold case
 * first, so a container that is keyed by a folded name must be filled with folded names too.
 */
#include "tests/fakes/fakes.h"

#include "startup/program.h"
#include "ui/UntWidgetBar.h"

#include <algorithm>

#include "settings/text.h"

namespace lmf::test {

namespace {

// Names fold as the file system folds them: "\xE9.png" and "\xC9.PNG" are one file.
std::string Key(const std::string& path) {
  // Upper-casing first joins accented pairs, and lowering then touches ASCII letters alone.
  // "C:/App/" becomes "c:\app"; the length limit of 3 keeps the slash of a bare "C:\".
  std::string k = LowerAscii(UpperWindows1252(path));
  while (k.size() > 3 && (k.back() == '\\' || k.back() == '/')) k.pop_back();
  for (char& c : k)
    if (c == '/') c = '\\';
  return k;
}

// Works on keys from Key(), where backslash is the one separator. "c:\app\a.txt" gives "c:\app",
// then "c:", then an empty string, which ends a walk upwards.
std::string Parent(const std::string& key) {
  size_t slash = key.find_last_of('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// "*", "?" and literal characters, without regard to case; "*.*" matches all.
bool Match(const char* pat, const char* s) {
  if (*pat == '\0') return *s == '\0';
  // A star first stands for nothing, then swallows one character and tries again. For "a*c"
  // against "abc", "c" fails on "b", the star takes the "b", and "c" matches.
  if (*pat == '*') return Match(pat + 1, s) || (*s && Match(pat, s + 1));
  if (*s == '\0') return false;
  char a = *pat, b = *s;
  if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
  if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
  return (*pat == '?' || a == b) && Match(pat + 1, s + 1);
}

}  // namespace

// Creates the folders above `path`, innermost first, but not `path` itself. The walk ends before
// the drive ("c:" has length 2), which gets no entry. It also stops at the first entry found,
// relying on the folders above that one having been made with it.
void FakeFiles::AddFolders(const std::string& path) {
  std::string key = Key(path);
  for (std::string parent = Parent(key); parent.size() > 2; parent = Parent(parent)) {
    if (entries_.count(parent)) break;
    // A folder made here keeps the folded key as its path, so List and Paths report it in lower
    // case, while files keep the spelling they were given.
    entries_[parent] = Entry{parent, {}, true, next_++};
  }
}

// Sets up a file directly: it makes missing folders and ignores `failWrites`, the read-only bit
// and the change limit. Overwriting keeps the entry's first spelling and its place in List, but
// resets the attributes to 0x80 (normal).
void FakeFiles::Put(const std::string& path, const std::string& data) {
  AddFolders(path);
  auto it = entries_.find(Key(path));
  if (it != entries_.end()) {
    it->second.data = data;
    it->second.folder = false;
    it->second.attributes = 0x80;
  } else {
    entries_[Key(path)] = Entry{path, data, false, next_++};
  }
}

std::string FakeFiles::Get(const std::string& path) const {
  auto it = entries_.find(Key(path));
  return it == entries_.end() || it->second.folder ? std::string() : it->second.data;
}

bool FakeFiles::Has(const std::string& path) const {
  auto it = entries_.find(Key(path));
  return it != entries_.end() && !it->second.folder;
}

void FakeFiles::Remove(const std::string& path) { entries_.erase(Key(path)); }

std::vector<std::string> FakeFiles::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [key, entry] : entries_) paths.push_back(entry.path);
  return paths;
}

bool FakeFiles::Read(const std::string& path, std::string& data) {
  // Failed attempts count too, so a test can see that a missing file was looked for.
  ++reads[Key(path)];
  auto it = entries_.find(Key(path));
  if (it == entries_.end() || it->second.folder) return false;
  data = it->second.data;
  return true;
}

// Called once at the start of each operation that changes files, to simulate the program dying
// midway. With `changesLeft` at 2, two changes pass and the third and later ones fail; a negative
// value sets no limit. A change is counted here even if the operation then fails for another
// reason.
bool FakeFiles::Killed() {
  if (changesLeft == 0) return true;
  if (changesLeft > 0) --changesLeft;
  ++changes;
  return false;
}

bool FakeFiles::Write(const std::string& path, const std::string& data, std::string& error) {
  if (Killed()) {
    error = "killed";
    return false;
  }
  ++writes[Key(path)];
  // Unlike Put, a write needs its folder to exist already, as on a real disk.
  auto parent = entries_.find(Parent(Key(path)));
  auto old = entries_.find(Key(path));
  // 0x1 is the read-only attribute. A denied write reports "Access is denied." even when the
  // folder is missing as well.
  bool denied = failWrites.count(Key(path)) || (old != entries_.end() && (old->second.attributes & 0x1));
  if (denied || parent == entries_.end() || !parent->second.folder ||
      (old != entries_.end() && old->second.folder)) {
    error = denied ? "Access is denied." : "The system cannot find the path specified.";
    return false;
  }
  Put(path, data);
  return true;
}

// A folder reports 0x10 (directory) whatever its stored attributes are. A path in `links` adds
// 0x400 (reparse point), but only if it has an entry; otherwise the answer is kNoFile.
std::uint32_t FakeFiles::Attributes(const std::string& path) {
  auto it = entries_.find(Key(path));
  if (it == entries_.end()) return kNoFile;
  return (it->second.folder ? 0x10u : it->second.attributes) | (links.count(Key(path)) ? 0x400u : 0u);
}

bool FakeFiles::SetAttributes(const std::string& path, std::uint32_t attributes) {
  if (Killed()) return false;
  auto it = entries_.find(Key(path));
  if (it == entries_.end() || it->second.folder) return false;
  it->second.attributes = attributes;
  return true;
}

bool FakeFiles::Exists(const std::string& path) { return Has(path); }

std::vector<std::string> FakeFiles::List(const std::string& folder, const std::string& pattern) {
  std::string parent = Key(folder);
  std::vector<std::pair<long, std::string>> found;
  for (const auto& [key, entry] : entries_) {
    if (Parent(key) != parent) continue;
    std::string name = entry.path.substr(entry.path.find_last_of("\\/") + 1);
    // "*.*" is tested apart because Match would insist on a dot and miss a name such as "readme".
    if (pattern == "*.*" || Match(pattern.c_str(), name.c_str())) found.emplace_back(entry.order, name);
  }
  // The map's own order is by key; sorting by `order` lists the entries in the order they were
  // created.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& f : found) names.push_back(f.second);
  return names;
}

bool FakeFiles::MakeFolder(const std::string& path) {
  if (Killed()) return false;
  // AddFolders makes only the parents of its argument, so a dummy leaf "x" turns `path` itself
  // into a parent. The leaf is not created, and an existing folder counts as success.
  AddFolders(path + "\\x");
  return true;
}

std::unique_ptr<FileReader> FakeFiles::OpenRead(const std::string& path) {
  std::string data;
  // Going through Read counts the open in `reads` and gives a null reader for a missing file or a
  // folder.
  return Read(path, data) ? BytesReader(std::move(data)) : nullptr;
}

// Replaces an existing target file unless it is read-only; a file in `inUse` blocks the move from
// either side. The entry is copied before the erase, which would destroy it, and it keeps its
// `order`, so the renamed file stays at its old place in List.
bool FakeFiles::Rename(const std::string& from, const std::string& to) {
  if (Killed()) return false;
  auto source = entries_.find(Key(from));
  auto old = entries_.find(Key(to));
  auto parent = entries_.find(Parent(Key(to)));
  if (source == entries_.end() || source->second.folder || inUse.count(Key(from)) || inUse.count(Key(to)) ||
      parent == entries_.end() || !parent->second.folder ||
      (old != entries_.end() && (old->second.folder || (old->second.attributes & 0x1))))
    return false;
  Entry moved = source->second;
  entries_.erase(source);
  moved.path = to;
  entries_[Key(to)] = moved;
  return true;
}

bool FakeFiles::Duplicate(const std::string& from, const std::string& to) {
  if (Killed()) return false;
  auto source = entries_.find(Key(from));
  auto old = entries_.find(Key(to));
  if (source == entries_.end() || source->second.folder ||
      (old != entries_.end() && (old->second.folder || (old->second.attributes & 0x1))))
    return false;
  // Put resets the target's attributes to 0x80, so the source's are saved first and set again
  // afterwards. Taking them before Put matters when both paths name the same file. Put also makes
  // missing folders, so a copy, unlike Rename, does not need the target folder.
  std::uint32_t attributes = source->second.attributes;
  Put(to, source->second.data);
  entries_[Key(to)].attributes = attributes;
  return true;
}

bool FakeFiles::RemoveFile(const std::string& path) {
  if (Killed()) return false;
  auto it = entries_.find(Key(path));
  if (it == entries_.end() || it->second.folder || inUse.count(Key(path)) || (it->second.attributes & 0x1))
    return false;
  entries_.erase(it);
  return true;
}

bool FakeFiles::RemoveFolder(const std::string& path) {
  if (Killed()) return false;
  auto it = entries_.find(Key(path));
  if (it == entries_.end() || !it->second.folder) return false;
  // Only an empty folder can go: a single direct child, file or folder, refuses the removal.
  for (const auto& [key, entry] : entries_)
    if (Parent(key) == it->first) return false;
  entries_.erase(it);
  return true;
}

void FakeFiles::RemoveLeftovers(const std::string& folder) {
  if (Killed()) return;
  // `folder` must end in a separator, since the name is appended directly. The whole sweep counts
  // as one change, and neither `inUse` nor the read-only bit holds a file back.
  for (const std::string& name : List(folder, "*.tmp~")) entries_.erase(Key(folder + name));
}

// Returns the DLL's record so that the test can set its results, faults and missing exports. The
// lookup folds only ASCII case, so Load must be given the same slashes as here.
FakeWidgetLibraries::Dll& FakeWidgetLibraries::Add(const std::string& dllPath) {
  if (files) files->Put(dllPath, "MZ");
  return dlls[LowerAscii(dllPath)];
}

ModuleHandle FakeWidgetLibraries::Load(const std::string& dllPath) {
  auto it = dlls.find(LowerAscii(dllPath));
  if (it == dlls.end() || it->second.loadFails) return 0;
  ++loads;
  // Two loads of one DLL get different handles, so each photo's calls can be told apart.
  ModuleHandle h = next_++;
  loaded[h] = LowerAscii(dllPath);
  return h;
}

CallResult FakeWidgetLibraries::Free(ModuleHandle module) {
  ++frees;
  loaded.erase(module);
  return {};
}

// Decides in a fixed order: freed handle, missing export, fault, set result, default. A call on a
// freed handle or to a missing export is not recorded; a faulting one is.
CallResult FakeWidgetLibraries::Answer(ModuleHandle module, Export e, const struct Call& c) {
  auto it = loaded.find(module);
  if (it == loaded.end()) return {CallResult::Fault, 0, "call into a freed library"};
  const Dll& dll = dlls[it->second];
  if (dll.missing.count(e)) return {CallResult::Missing, 0, {}};
  // The optional export is there only where a test gives its answer.
  if (e == Export::GetPluginWindow && !dll.results.count(e) && !dll.faults.count(e))
    return {CallResult::Missing, 0, {}};
  calls.push_back(c);
  // Runs before the fault and result are looked up, so the callback can still change the answer to
  // this very call.
  if (onCall) onCall(calls.back());
  auto f = dll.faults.find(e);
  if (f != dll.faults.end()) return {CallResult::Fault, 0, f->second};
  auto r = dll.results.find(e);
  if (r != dll.results.end()) return {CallResult::Ok, r->second, {}};
  // By default InitPlugin answers with its module handle, which gives each loaded instance its own
  // plugin ID; the other exports answer 0.
  return {CallResult::Ok, e == Export::InitPlugin ? static_cast<std::int32_t>(module) : 0, {}};
}

CallResult FakeWidgetLibraries::Init(ModuleHandle module, const InitArgs& args) {
  auto it = loaded.find(module);
  // `struct` is needed because the method Call hides the type of the same name. A freed handle
  // gives an empty DLL path here, and Answer then reports the fault.
  struct Call c{it == loaded.end() ? std::string() : it->second, module, Export::InitPlugin, 0, 0, args};
  return Answer(module, Export::InitPlugin, c);
}

CallResult FakeWidgetLibraries::Call(ModuleHandle module, Export e, std::int32_t pluginId, std::int32_t arg) {
  auto it = loaded.find(module);
  struct Call c{it == loaded.end() ? std::string() : it->second, module, e, pluginId, arg, {}};
  return Answer(module, e, c);
}

std::vector<struct FakeWidgetLibraries::Call> FakeWidgetLibraries::CallsOf(Export e) const {
  std::vector<struct Call> out;
  for (const auto& c : calls)
    if (c.e == e) out.push_back(c);
  return out;
}

namespace {
// Joins the parts into one case-insensitive map key: CurrentUser, "Software\X" and "Path" give
// "HKCU|software\x|path".
std::string RegKey(RegRoot root, const std::string& key, const std::string& name) {
  return std::string(root == RegRoot::CurrentUser ? "HKCU" : "HKCR") + "|" + LowerAscii(key) + "|" +
         LowerAscii(name);
}
}  // namespace

bool FakeRegistry::SetString(RegRoot root, const std::string& key, const std::string& name,
                             const std::string& data) {
  // `failKeys` must hold lower-case keys. A refused write is not recorded in `writes`.
  if (failKeys.count(LowerAscii(key))) return false;
  writes.push_back({root, key, name, data});
  values[RegKey(root, key, name)] = data;
  return true;
}

bool FakeRegistry::DeleteValue(RegRoot root, const std::string& key, const std::string& name) {
  if (failKeys.count(LowerAscii(key))) return false;
  values.erase(RegKey(root, key, name));
  return true;
}

std::string FakeRegistry::Value(RegRoot root, const std::string& key, const std::string& name) const {
  auto it = values.find(RegKey(root, key, name));
  return it == values.end() ? "<none>" : it->second;
}

bool FakeRegistry::Has(RegRoot root, const std::string& key, const std::string& name) const {
  return values.count(RegKey(root, key, name)) != 0;
}

int FakeHotKeys::Register(int shortcut) {
  // Refused attempts are recorded as well. 0 means failure, either because the test marked the
  // shortcut as taken or because it is still registered under a live ID.
  registered.push_back(shortcut);
  if (taken.count(shortcut) || IdOf(shortcut) != 0) return 0;
  live[next_] = shortcut;
  return next_++;
}

void FakeHotKeys::Unregister(int id) {
  unregistered.push_back(id);
  live.erase(id);
}

int FakeHotKeys::IdOf(int shortcut) const {
  for (const auto& [id, code] : live)
    if (code == shortcut) return id;
  return 0;
}

std::string FakeHotKeys::KeyName(int virtualKey) {
  auto it = keyNames.find(virtualKey);
  return it == keyNames.end() ? std::string() : it->second;
}

namespace {
// Follows the captions in `path` level by level and returns the chosen entry's ID. For {"A", "B"}
// it finds "A", then looks for "B" in its submenu. It gives 0 if nothing matches or the path ends
// on an entry that opens a submenu. `path` must not be empty, which Popup checks.
int FindPath(const std::vector<MenuEntry>& entries, const std::vector<std::string>& path, std::size_t depth) {
  for (const MenuEntry& e : entries) {
    if (e.separator || e.caption != path[depth]) continue;
    if (depth + 1 == path.size()) return e.submenu.empty() ? e.id : 0;
    if (int id = FindPath(e.submenu, path, depth + 1)) return id;
  }
  return 0;
}
}  // namespace

int FakeMenus::Popup(WindowHandle owner, const std::vector<MenuEntry>& entries, int x, int y) {
  shown.push_back({owner, entries, x, y});
  // `choose` is read after this callback, so a test can pick the entry while the menu counts as
  // open.
  if (onPopup) onPopup();
  return choose.empty() ? 0 : FindPath(entries, choose, 0);
}

bool FakeOverlay::Create(std::unique_ptr<OverlayEvents> events) {
  // On failure `events` is destroyed on return, without FormCreate having been called.
  if (createFails) return false;
  ++created;
  events_ = std::move(events);
  visible = false;
  Note("create");
  events_->FormCreate();
  return true;
}

void FakeOverlay::Close() {
  if (!events_) return;
  ++closed;
  visible = false;
  Note("close");
  // Freed after the close, as the window is once its message is done.
  std::unique_ptr<OverlayEvents> gone = std::move(events_);
  gone->FormClose();
}

FakeHost::FakeHost() {
  widgets.files = &files;
  p.ports.files = &files;
  p.ports.widgets = &widgets;
  p.ports.prompts = &prompts;
  p.ports.registry = &registry;
  p.ports.shell = &shell;
  p.ports.system = &system;
  p.ports.windows = &windows;
  p.ports.process = &process;
  p.ports.tray = &tray;
  p.ports.hotkeys = &hotkeys;
  p.ports.downloads = &downloads;
  p.ports.application = &application;
  p.ports.dialogs = &dialogs;
  p.ports.zip = &zip;
  p.ports.crypto = &crypto;
  p.ports.options = &options;
  p.ports.menus = &menus;
  p.ports.overlay = &overlay;
  SetAppPaths(p.app, "C:\\App\\Lumifold.exe");
  p.app.AppWindowHandle = application.appWindow;
  // Writes fail without their folder, so the program's own must exist from the start. The
  // different case is harmless because Key folds it.
  files.MakeFolder("C:\\APP");
}

// The form lives for just this one run, so whatever a test checks afterwards must be in `p` or in
// the fakes.
int RunProgramMain(Host& p, const std::string& exePath, const std::vector<std::string>& args) {
  TfrmMainLMF form(p);
  return ProgramMain(p, form, exePath, args);
}

}  // namespace lmf::test
