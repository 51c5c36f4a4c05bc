#include "packages/package.h"

#include <memory>
#include <utility>
#include <vector>

#include "packages/install_plan.h"
#include "packages/installation.h"
#include "settings/UntPub.h"
#include "settings/message_boxes.h"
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

// Extracts every safe entry into AppDir, all of them or none; `error` says
// why not.
bool Unpack(const Ports& ports, AppValues& app, const std::string& path, bool widgetPackage, std::string& error) {
  Files& files = *ports.files;
  // Read in pieces: a package may be larger than the memory the process can take.
  std::unique_ptr<ZipArchive> archive = ports.zip->Open(files.OpenRead(path));
  error = "the package is no readable archive";
  if (!archive) return false;
  const std::string& appDir = app.AppDir;
  const std::vector<ZipEntryInfo>& entries = archive->Entries();
  System& system = *ports.system;
  const InstallPlan plan =
      PlanInstall(entries, widgetPackage, [&](std::string_view name) { return system.UpperCase(std::string(name)); });
  if (plan.refused) {
    error = "the package was refused: " + plan.refusal;
    return false;
  }
  // What the entries say they hold must fit on the disk before anything is
  // written: entries that each stay within what one may hold could still,
  // together, fill the disk. An entry's data never exceeds its stated size.
  std::uint64_t total = 0;
  for (const PlannedFile& f : plan.files) {
    const std::uint64_t size = entries[f.entry].size;
    total = total + size < total ? ~std::uint64_t{0} : total + size;
  }
  error = "there is not enough free space for the package";
  if (total > files.FreeSpace(appDir)) return false;
  std::vector<std::string> folders;
  for (const std::string& folder : plan.folders)
    if (!PassesThroughLink(files, appDir, folder)) folders.push_back(folder);
  std::vector<const PlannedFile*> written;
  std::vector<Installation::File> targets;
  for (const PlannedFile& f : plan.files)
    if (!PassesThroughLink(files, appDir, f.target)) {
      written.push_back(&f);
      targets.push_back({f.target, f.attributes});
    }
  Installation install(files, appDir);
  error = "the package's files could not be written";
  if (!install.Begin(targets, folders)) return false;
  std::string data, iniPath;
  std::size_t iniEntry = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (!archive->Extract(written[i]->entry, data) || !install.Stage(i, data)) return false;
    // The last description in archive order, as the archive names it.
    if (written[i]->description && (iniPath.empty() || written[i]->entry > iniEntry)) {
      iniPath = appDir + written[i]->target;
      iniEntry = written[i]->entry;
    }
  }
  data = std::string();
  if (!install.Commit()) return false;
  app.PackageIniPath = iniPath;
  error.clear();
  return true;
}

}  // namespace

bool PackageTargets(const Ports& ports, const AppValues& app, const std::string& path, bool widgetPackage,
                    std::vector<std::string>& targets) {
  targets.clear();
  std::unique_ptr<ZipArchive> archive = ports.zip->Open(ports.files->OpenRead(path));
  if (!archive) return false;
  System& system = *ports.system;
  const InstallPlan plan = PlanInstall(archive->Entries(), widgetPackage,
                                       [&](std::string_view name) { return system.UpperCase(std::string(name)); });
  if (plan.refused) return false;
  for (const PlannedFile& f : plan.files) targets.push_back(app.AppDir + f.target);
  return true;
}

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

bool InstallPackage(const Ports& ports, AppValues& app, const std::string& path) {
  app.PackageIniPath.clear();
  std::string ext = UpperAscii(ExtractFileExt(path));
  bool widgetPackage = ext == ".LMFWIDGET";
  if ((!widgetPackage && ext != ".LMFTHEMEPKG") || !ports.files->Exists(path)) return true;
  // The install lock is given up before any box shows.
  std::string error;
  if (!InstallPackageQuietly(ports, app, path, widgetPackage, error)) {
    app.PackageIniPath.clear();
    ShowMsgBox(*ports.prompts, BoxOwner::Application, "Unpack error.", kBoxInformation);
    return false;
  }
  if (!widgetPackage) ShowMsgBox(*ports.prompts, BoxOwner::Application, "Install sccuess.", kBoxInformation);
  return true;
}

bool InstallPackageQuietly(const Ports& ports, AppValues& app, const std::string& path, bool widgetPackage,
                           std::string& error) {
  app.PackageIniPath.clear();
  // One install at a time across the copies of the program: each then finds
  // the folder as the one before left it, whole.
  std::shared_ptr<void> installing = ports.application->LockPackageInstall();
  // An install cut off before this one is finished or undone first: this one
  // must find the folder whole, and would otherwise take the old copies for
  // its own.
  if (!ResolveInterruptedInstall(*ports.files, app.AppDir)) {
    error = "an interrupted install could not be finished";
    return false;
  }
  if (!Unpack(ports, app, path, widgetPackage, error)) {
    app.PackageIniPath.clear();
    return false;
  }
  return true;
}

bool ResolveInterruptedInstall(const Ports& ports, const AppValues& app) {
  Files& files = *ports.files;
  if (files.Attributes(app.AppDir + kJournalName) == Files::kNoFile) return true;
  // Another copy may be installing right now: its journal is no leftover.
  std::shared_ptr<void> installing = ports.application->LockPackageInstall();
  return ResolveInterruptedInstall(files, app.AppDir);
}

bool WriteThemePackage(const Ports& ports, const AppValues& app, const std::string& themeName,
                       const std::string& packagePath) {
  Files& files = *ports.files;
  std::string base = ThemeBaseName(themeName);
  std::vector<ZipSource> entries;
  auto add = [&](const std::string& name) {
    ZipSource source;
    // An empty theme name would name the Themes folder itself: no file.
    if (name.empty() || !files.Read(ThemesDir(app) + name, source.data)) return;
    source.name = "Themes/" + name;
    for (char& c : source.name)
      if (c == '\\') c = '/';
    entries.push_back(std::move(source));
  };
  add(themeName);
  add(base + ".jpg");
  std::string bytes, error;
  return !entries.empty() && ports.zip->Make(entries, 6, bytes) && files.Write(packagePath, bytes, error);
}

}  // namespace lmf
