/*
 * Works out what an install would write from the entry list alone, without touching the disk. Each
 * entry's name becomes a relative target, is checked against the names Windows and the installer
 * rule out, and is then folded; the folded form is the key by which repeated names and clashes are
 * found. An entry without a usable target is merely skipped, while a forbidden name or a clash
 * between file and folder refuses the whole package.
 */
#include "packages/install_plan.h"

#include <map>
#include <set>

#include "packages/package.h"
#include "platform/ports.h"
#include "settings/text.h"

namespace lmf {

namespace {

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// A name the installer writes beside the files it installs: were a package
// to hold one, its own files would overwrite each other or the installer's.
std::string ReservedNameProblem(const std::string& relative, const NameFold& fold) {
  // The suffixes are folded like the names they are compared with, so "a.new~" and "A.NEW~" both
  // match.
  const std::string staged = fold(kStagedSuffix), backup = fold(kBackupSuffix);
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find('\\', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start), folded = fold(part);
    // The journal's name counts only as the start of the first component: "install.journal~x" is
    // refused, "sub\install.journal~" is not.
    if (EndsWith(folded, staged) || EndsWith(folded, backup) || (start == 0 && folded.rfind(fold(kJournalName), 0) == 0))
      return "the name \"" + part + "\" is one the installer keeps for its own files (names ending in " +
             kStagedSuffix + " or " + kBackupSuffix + ", and " + kJournalName + ")";
    start = end + 1;
  }
  return std::string();
}

}  // namespace

std::string WindowsNameProblem(const std::string& relative) {
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find('\\', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    start = end + 1;
    // Unsigned, so that code page letters from 0x80 up are not taken for control characters.
    for (unsigned char c : part)
      if (c < 0x20 || std::string("<>\"|?*").find(static_cast<char>(c)) != std::string::npos)
        return "the name \"" + part + "\" holds a character no Windows file name may hold";
    if (!part.empty() && (part.back() == '.' || part.back() == ' '))
      return "the name \"" + part + "\" ends in a dot or a blank, which Windows drops";
  }
  return std::string();
}

InstallPlan PlanInstall(const std::vector<ZipEntryInfo>& entries, bool widgetPackage, const NameFold& fold) {
  InstallPlan plan;
  // Starts from a fresh plan, so a refusal carries none of the files, folders or skips gathered
  // before it.
  auto refuse = [&](std::size_t entry, std::string problem) {
    plan = InstallPlan();
    plan.refused = true;
    plan.refusedEntry = entry;
    plan.refusal = std::move(problem);
    return plan;
  };
  std::map<std::string, std::size_t> fileByKey;  // folded target -> position in plan.files
  std::set<std::string> folderEntries;
  std::map<std::string, std::size_t> neededFolders;  // folded folder (no "\" at the end) -> first entry needing it
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntryInfo& e = entries[i];
    const std::string target = EntryTarget(e);
    if (target.empty()) {
      plan.skipped.push_back({i, "an absolute path, a drive, a stream, a device name, a symbolic link or a step out "
                                 "of the application folder"});
      continue;
    }
    std::string problem = WindowsNameProblem(target);
    if (problem.empty()) problem = ReservedNameProblem(target, fold);
    if (!problem.empty()) return refuse(i, problem);
    const std::string key = fold(target);
    // "A\B\C.TXT" notes "A" and "A\B"; emplace keeps the first entry that needed each, which the
    // refusal below names.
    for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1))
      neededFolders.emplace(key.substr(0, at), i);
    if (target.back() == '\\') {
      // Parents that are only implied by a longer path are not listed here.
      if (folderEntries.insert(key).second) plan.folders.push_back(target);
      continue;
    }
    // A repeated name keeps its first position but takes everything else from the later entry:
    // "a.txt", "b.txt", "A.TXT" plan "A.TXT" from entry 2, then "b.txt".
    auto known = fileByKey.find(key);
    if (known == fileByKey.end()) {
      known = fileByKey.emplace(key, plan.files.size()).first;
      plan.files.emplace_back();
    }
    PlannedFile& file = plan.files[known->second];
    file.target = target;
    file.entry = i;
    file.attributes = EntryFileAttributes(e.hostSystem, e.externalAttributes);
    file.description = widgetPackage && fold(target.substr(target.rfind('\\') + 1)) == fold("FRIMLET.INI");
    if (file.description) plan.iniPath = target;
  }
  // Checked only after the last entry, because the file may come before or after the entry that
  // needs the folder: "a" clashes with "A/b.txt" in either order.
  for (const PlannedFile& file : plan.files) {
    auto folder = neededFolders.find(fold(file.target));
    if (folder != neededFolders.end())
      return refuse(file.entry, "\"" + file.target + "\" is a file, and the entry \"" + entries[folder->second].name +
                                    "\" needs a folder of that name");
  }
  return plan;
}

}  // namespace lmf
