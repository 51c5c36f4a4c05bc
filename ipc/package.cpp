#include "ipc/package.h"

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
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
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

bool MakeFolders(Files& files, const std::string& appDir, const std::string& relative) {
  std::string folders = relative.substr(0, relative.rfind('\\') + 1);
  return folders.empty() ||
         ForEachStep(appDir, folders, [&](const std::string& path) { return files.MakeFolder(path); });
}

bool WriteEntry(Files& files, const std::string& target, const std::string& data, std::uint32_t attributes) {
  // A read-only, hidden or system file in the way would refuse the rename.
  std::uint32_t old = files.Attributes(target);
  if (old != Files::kNoFile && !(old & kAttrDirectory) && (old & (kAttrReadOnly | kAttrHidden | kAttrSystem)))
    files.SetAttributes(target, kAttrNormal);
  std::string error;
  return files.Write(target, data, error) && files.SetAttributes(target, attributes);
}

// Extracts every safe entry into AppDir. Files.Write puts each file under a
// temporary name beside its target and renames it only when complete, so a
// failure leaves finished files and no truncated ones.
bool Unpack(Program& p, const std::string& path, bool widgetPackage) {
  Files& files = *p.ports.files;
  std::string bytes;
  if (!files.Read(path, bytes)) return false;
  std::unique_ptr<ZipArchive> archive = p.ports.zip->Open(std::move(bytes));
  if (!archive) return false;
  const std::string& appDir = p.app.AppDir;
  std::string iniPath;
  const std::vector<ZipEntryInfo>& entries = archive->Entries();
  std::string data;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntryInfo& e = entries[i];
    std::string relative = SafeEntryPath(e.name);
    if (relative.empty() || IsLinkEntry(e) || PassesThroughLink(files, appDir, relative)) continue;
    if (IsFolderEntry(e)) {
      if (relative.back() != '\\') relative += '\\';
      if (!MakeFolders(files, appDir, relative)) return false;
      continue;
    }
    if (!archive->Extract(i, data) || !MakeFolders(files, appDir, relative) ||
        !WriteEntry(files, appDir + relative, data, EntryFileAttributes(e.hostSystem, e.externalAttributes)))
      return false;
    // Only a description that was written may be announced to the host.
    if (widgetPackage && UpperAscii(relative.substr(relative.rfind('\\') + 1)) == "FRIMLET.INI")
      iniPath = appDir + relative;
  }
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
  if (!Unpack(p, path, widgetPackage)) {
    p.app.PackageIniPath.clear();
    ShowMsgBox(*p.ports.prompts, BoxOwner::Application, "Unpack error.", 0);
    return false;
  }
  if (!widgetPackage) ShowMsgBox(*p.ports.prompts, BoxOwner::Application, "Install sccuess.", 0);
  return true;
}

bool WriteThemePackage(Program& p, const std::string& themeName, const std::string& packagePath) {
  Files& files = *p.ports.files;
  std::string base = themeName.size() > 9 ? themeName.substr(0, themeName.size() - 9) : std::string();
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
