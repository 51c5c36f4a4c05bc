#include "packages/package.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "settings/UntPub.h"
#include "settings/text.h"

namespace lmf {

namespace {

constexpr std::uint32_t kAttrReadOnly = 0x1;
constexpr std::uint32_t kAttrHidden = 0x2;
constexpr std::uint32_t kAttrSystem = 0x4;
constexpr std::uint32_t kAttrDirectory = 0x10;
constexpr std::uint32_t kAttrArchive = 0x20;
constexpr std::uint32_t kAttrNormal = 0x80;
constexpr std::uint32_t kAttrReparsePoint = 0x400;
constexpr std::uint32_t kAttrKept = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

constexpr std::uint8_t kHostMsDos = 0, kHostOs2 = 6, kHostUnix = 3, kHostNtfs = 10, kHostVfat = 14;
constexpr std::uint32_t kUnixTypeMask = 0170000, kUnixLink = 0120000, kUnixFolder = 0040000;
constexpr std::uint32_t kUnixOwnerWrite = 0200;

bool IsDeviceName(const std::string& component) {
  // CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices whatever extension follows.
  std::string base = UpperAscii(Trim(component.substr(0, component.find('.'))));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
    return true;
  if (base.size() != 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  // The superscript digits one, two and three (the ANSI code page's 0xB9,
  // 0xB2, 0xB3) name the same ports as 1, 2 and 3.
  const unsigned char digit = static_cast<unsigned char>(base[3]);
  return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

bool IsLinkEntry(const ZipEntryInfo& e) {
  return e.hostSystem == kHostUnix && ((e.externalAttributes >> 16) & kUnixTypeMask) == kUnixLink;
}

bool IsFolderEntry(const ZipEntryInfo& e) {
  if (!e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\')) return true;
  if (e.size != 0) return false;
  if (e.hostSystem == kHostUnix) return ((e.externalAttributes >> 16) & kUnixTypeMask) == kUnixFolder;
  return (e.externalAttributes & kAttrDirectory) != 0;
}

// Each "\" of `relative` ends a folder below AppDir; `visit` gets the folder's
// full path, then (for a file) the file's own.
template <typename Visit>
bool ForEachStep(const std::string& appDir, const std::string& relative, Visit visit) {
  for (std::size_t at = relative.find('\\'); at != std::string::npos; at = relative.find('\\', at + 1))
    if (!visit(appDir + relative.substr(0, at))) return false;
  return relative.back() == '\\' || visit(appDir + relative);
}

// A link on the way (symbolic link, junction) could lead the write anywhere.
bool PassesThroughLink(Files& files, const std::string& appDir, const std::string& relative) {
  return !ForEachStep(appDir, relative, [&](const std::string& path) {
    std::uint32_t attributes = files.Attributes(path);
    return attributes == Files::kNoFile || !(attributes & kAttrReparsePoint);
  });
}

// A package goes in whole or not at all. Every file is first written under a
// temporary name beside its target; only when all are written are they
// renamed into place, each replaced file kept as a copy until the end, so a
// rename that fails late (a widget DLL the host has loaded) puts back what
// was replaced and removes what was added.
class Installation {
 public:
  Installation(Files& files, std::string appDir) : files_(files), appDir_(std::move(appDir)) {}
  ~Installation() {
    if (!committed_) RollBack();
  }

  // Makes the folders of `relative` ("a\b\" or "a\b\file"), noting those
  // that are new so that a failed install takes them away again.
  bool MakeFolders(const std::string& relative) {
    std::string folders = relative.substr(0, relative.rfind('\\') + 1);
    return folders.empty() || ForEachStep(appDir_, folders, [&](const std::string& path) {
             bool isNew = files_.Attributes(path) == Files::kNoFile;
             if (!files_.MakeFolder(path)) return false;
             if (isNew) madeFolders_.push_back(path);
             return true;
           });
  }

  // Writes the data under the target's temporary name; a later entry for the
  // same target takes the place of an earlier one.
  bool Stage(const std::string& relative, const std::string& data, std::uint32_t attributes) {
    const std::string key = UpperAscii(relative);
    auto known = byTarget_.find(key);
    if (known == byTarget_.end()) {
      known = byTarget_.emplace(key, staged_.size()).first;
      staged_.push_back(Staged{appDir_ + relative});
    }
    Staged& s = staged_[known->second];
    s.attributes = attributes;
    std::string error;
    s.written = files_.Write(s.Temp(), data, error);
    return s.written;
  }

  bool Commit() {
    for (Staged& s : staged_) {
      s.oldAttributes = files_.Attributes(s.target);
      if (s.oldAttributes != Files::kNoFile) {
        Discard(s.Backup());  // left by an install that was cut off
        if ((s.oldAttributes & kAttrDirectory) || !files_.Duplicate(s.target, s.Backup())) return false;
        s.backedUp = true;
        // A read-only, hidden or system file in the way would refuse the rename.
        if (s.oldAttributes & (kAttrReadOnly | kAttrHidden | kAttrSystem)) files_.SetAttributes(s.target, kAttrNormal);
      }
      if (!files_.Rename(s.Temp(), s.target)) return false;
      s.written = false;
      s.placed = true;
      if (!files_.SetAttributes(s.target, s.attributes)) return false;
    }
    committed_ = true;
    for (Staged& s : staged_)
      if (s.backedUp) Discard(s.Backup());
    return true;
  }

 private:
  struct Staged {
    std::string target;
    std::uint32_t attributes = kAttrNormal;
    std::uint32_t oldAttributes = Files::kNoFile;
    bool written = false, backedUp = false, placed = false;
    std::string Temp() const { return target + ".new~"; }
    std::string Backup() const { return target + ".old~"; }
  };

  // A copy may carry the read-only bit of its original.
  void Discard(const std::string& path) {
    files_.SetAttributes(path, kAttrNormal);
    files_.RemoveFile(path);
  }

  void RollBack() {
    for (auto s = staged_.rbegin(); s != staged_.rend(); ++s) {
      if (s->placed) {
        files_.SetAttributes(s->target, kAttrNormal);
        if (s->backedUp)
          files_.Rename(s->Backup(), s->target);
        else
          files_.RemoveFile(s->target);
      } else if (s->backedUp) {
        // The file in the way was left as it was but for its attributes.
        Discard(s->Backup());
        files_.SetAttributes(s->target, s->oldAttributes);
      }
      if (s->written) files_.RemoveFile(s->Temp());
    }
    for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder) files_.RemoveFolder(*folder);
  }

  Files& files_;
  const std::string appDir_;
  std::vector<Staged> staged_;
  std::map<std::string, std::size_t> byTarget_;
  std::vector<std::string> madeFolders_;
  bool committed_ = false;
};

// Extracts every safe entry into AppDir, all of them or none.
bool Unpack(Program& p, const std::string& path, bool widgetPackage) {
  Files& files = *p.ports.files;
  // Read in pieces: a package may be larger than the memory the process can take.
  std::unique_ptr<ZipArchive> archive = p.ports.zip->Open(files.OpenRead(path));
  if (!archive) return false;
  const std::string& appDir = p.app.AppDir;
  Installation install(files, appDir);
  std::string iniPath;
  const std::vector<ZipEntryInfo>& entries = archive->Entries();
  // What the entries say they hold must fit on the disk before anything is
  // written: entries that each stay within what one may hold could still,
  // together, fill the disk. An entry's data never exceeds its stated size.
  std::uint64_t total = 0;
  for (const ZipEntryInfo& e : entries)
    if (!IsFolderEntry(e)) total = total + e.size < total ? ~std::uint64_t{0} : total + e.size;
  if (total > files.FreeSpace(appDir)) return false;
  std::string data;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntryInfo& e = entries[i];
    const std::string relative = EntryTarget(e);
    if (relative.empty() || PassesThroughLink(files, appDir, relative)) continue;
    if (relative.back() == '\\') {
      if (!install.MakeFolders(relative)) return false;
      continue;
    }
    if (!archive->Extract(i, data) || !install.MakeFolders(relative) ||
        !install.Stage(relative, data, EntryFileAttributes(e.hostSystem, e.externalAttributes)))
      return false;
    if (widgetPackage && UpperAscii(relative.substr(relative.rfind('\\') + 1)) == "FRIMLET.INI")
      iniPath = appDir + relative;
  }
  data = std::string();
  if (!install.Commit()) return false;
  p.app.PackageIniPath = iniPath;
  return true;
}

}  // namespace

std::string SafeEntryPath(const std::string& entryName) {
  // ":" names a drive or a stream; a leading separator an absolute or UNC path.
  if (entryName.empty() || entryName.find(':') != std::string::npos || entryName[0] == '/' ||
      entryName[0] == '\\')
    return std::string();
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= entryName.size()) {
    std::size_t end = entryName.find_first_of("/\\", start);
    if (end == std::string::npos) end = entryName.size();
    std::string part = entryName.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::string();
      parts.pop_back();
      continue;
    }
    // Windows drops trailing dots and blanks, so ". ." or "..." could act as
    // a step up; such names are no real files anyway.
    if (part.find_first_not_of(". ") == std::string::npos || IsDeviceName(part)) return std::string();
    parts.push_back(part);
  }
  if (parts.empty()) return std::string();
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "\\") + part;
  char last = entryName.back();
  if (last == '/' || last == '\\') out += '\\';
  return out;
}

std::string EntryTarget(const ZipEntryInfo& entry) {
  std::string relative = SafeEntryPath(entry.name);
  if (relative.empty() || IsLinkEntry(entry)) return std::string();
  if (IsFolderEntry(entry) && relative.back() != '\\') relative += '\\';
  return relative;
}

std::uint32_t EntryFileAttributes(std::uint8_t hostSystem, std::uint32_t externalAttributes) {
  std::uint32_t attributes = 0;
  switch (hostSystem) {
    case kHostMsDos:
    case kHostOs2:
    case kHostNtfs:
    case kHostVfat:
      attributes = externalAttributes & kAttrKept;
      break;
    case kHostUnix: {
      std::uint32_t mode = externalAttributes >> 16;
      if (mode == 0)
        attributes = externalAttributes & kAttrKept;
      else if (!(mode & kUnixOwnerWrite))
        attributes = kAttrReadOnly;
      break;
    }
    default:
      break;
  }
  return attributes ? attributes : kAttrNormal;
}

bool InstallPackage(Program& p, const std::string& path) {
  p.app.PackageIniPath.clear();
  std::string ext = UpperAscii(ExtractFileExt(path));
  bool widgetPackage = ext == ".LMFWIDGET";
  if ((!widgetPackage && ext != ".LMFTHEMEPKG") || !p.ports.files->Exists(path)) return true;
  // One install at a time across the copies of the program: each then finds
  // the folder as the one before left it, whole. The lock goes before any box.
  std::shared_ptr<void> installing = p.ports.application->LockPackageInstall();
  const bool unpacked = Unpack(p, path, widgetPackage);
  installing.reset();
  if (!unpacked) {
    p.app.PackageIniPath.clear();
    ShowMsgBox(*p.ports.prompts, BoxOwner::Application, "Unpack error.", kBoxInformation);
    return false;
  }
  if (!widgetPackage) ShowMsgBox(*p.ports.prompts, BoxOwner::Application, "Install sccuess.", kBoxInformation);
  return true;
}

bool WriteThemePackage(Program& p, const std::string& themeName, const std::string& packagePath) {
  Files& files = *p.ports.files;
  std::string base = ThemeBaseName(themeName);
  std::vector<ZipSource> entries;
  auto add = [&](const std::string& name) {
    ZipSource source;
    // An empty theme name would name the Themes folder itself: no file.
    if (name.empty() || !files.Read(p.app.AppDir + "Themes\\" + name, source.data)) return;
    source.name = "Themes/" + name;
    for (char& c : source.name)
      if (c == '\\') c = '/';
    entries.push_back(std::move(source));
  };
  add(themeName);
  add(base + ".jpg");
  std::string bytes, error;
  return !entries.empty() && p.ports.zip->Make(entries, 6, bytes) && files.Write(packagePath, bytes, error);
}

}  // namespace lmf
