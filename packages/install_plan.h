// The install plan: what installing a package writes into the application
// folder, decided from the archive's entry list alone. The installer follows
// it and the package maker (lmfpack) checks packages with it, so the two can
// never disagree on a package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lmf {

struct ZipEntryInfo;

// Folds a name as the file system does when it compares names (upper case
// of the code page's letters): two names with one fold are one file.
using NameFold = std::function<std::string(std::string_view)>;

// Names the installer itself uses beside the files it installs: a file is
// written as "<name>.new~" and the one it replaces kept as "<name>.old~"
// until the install is whole, and the journal of an install under way lies
// in the application folder. No package may hold such a name.
inline constexpr char kStagedSuffix[] = ".new~";
inline constexpr char kBackupSuffix[] = ".old~";
inline constexpr char kJournalName[] = "install.journal~";

struct PlannedFile {
  std::string target;      // below the application folder, "\" between folders, as the last entry names it
  std::size_t entry = 0;   // the entry whose contents go there: the last one of that name
  std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_* the file gets
  bool description = false;      // its file name is FRIMLET.ini (a widget package's description)
};

struct SkippedEntry {
  std::size_t entry = 0;
  std::string problem;
};

struct InstallPlan {
  // Folders the entries name as folders, "\" at the end, in archive order.
  std::vector<std::string> folders;
  // Files in the order their names first appear; a later entry of the same
  // name (as the file system folds it) takes the place of an earlier one.
  std::vector<PlannedFile> files;
  // The target of the last description entry of a widget package; "" for
  // none, and always "" for a theme package.
  std::string iniPath;
  // Entries the installer passes over (a name that leaves the application
  // folder, a symbolic link); the rest still goes in.
  std::vector<SkippedEntry> skipped;
  // Set when the package cannot go in at all: the entry at fault and why.
  bool refused = false;
  std::size_t refusedEntry = 0;
  std::string refusal;
};

// Turns an archive's entry list into the plan of its install, or a refusal
// with its reason: a name no Windows file may have, a name the installer
// keeps for itself, or a file where other entries need a folder.
InstallPlan PlanInstall(const std::vector<ZipEntryInfo>& entries, bool widgetPackage, const NameFold& fold);

// A name Windows cannot create: "" when the relative path is fine.
std::string WindowsNameProblem(const std::string& relative);

}  // namespace lmf
