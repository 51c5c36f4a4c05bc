#include "packages/installation.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "packages/install_plan.h"
#include "packages/package.h"
#include "settings/text.h"

namespace lmf {

namespace {

constexpr std::uint32_t kAttrReadOnly = 0x1, kAttrHidden = 0x2, kAttrSystem = 0x4, kAttrDirectory = 0x10,
                        kAttrNormal = 0x80;

const char* PhaseName(int phase) {
  static const char* const names[] = {"stage", "commit", "rollback"};
  return names[phase];
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

bool ParseHex(const std::string& text, std::uint32_t& value) {
  if (text.size() != 8) return false;
  char* end = nullptr;
  value = static_cast<std::uint32_t>(std::strtoul(text.c_str(), &end, 16));
  return end == text.c_str() + text.size();
}

}  // namespace

Installation::Installation(Files& files, std::string appDir) : files_(files), appDir_(std::move(appDir)) {}

Installation::~Installation() {
  if (begun_ && !done_) RollBack();
}

// The journal, one line each:
//   Phase=stage|commit|rollback
//   Folder=<folder this install makes>\       (parents first)
//   File=<attributes>,<old attributes>,<file> (hexadecimal; FFFFFFFF: no old file)
// Paths are below the application folder. It is replaced whole at each change
// of phase, so a kill leaves either the old one or the new one.
bool Installation::WriteJournal(Phase phase) {
  std::string text = std::string("Phase=") + PhaseName(static_cast<int>(phase)) + "\r\n";
  for (const std::string& folder : madeFolders_) text += "Folder=" + folder + "\r\n";
  for (const Entry& e : entries_) text += "File=" + Hex(e.attributes) + "," + Hex(e.oldAttributes) + "," + e.target + "\r\n";
  std::string error;
  if (!files_.Write(Path(kJournalName), text, error)) return false;
  phase_ = phase;
  return true;
}

bool Installation::ReadJournal() {
  std::string text;
  if (!files_.Read(Path(kJournalName), text)) return false;
  bool phaseKnown = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // Only paths inside the application folder are ever touched, whatever
    // the file says.
    if (key == "Phase") {
      for (int phase = 0; phase < 3; ++phase)
        if (value == PhaseName(phase)) {
          phase_ = static_cast<Phase>(phase);
          phaseKnown = true;
        }
    } else if (key == "Folder") {
      if (!value.empty() && value.back() == '\\' && SafeEntryPath(value) == value) madeFolders_.push_back(value);
    } else if (key == "File" && value.size() > 18 && value[8] == ',' && value[17] == ',') {
      Entry e;
      e.target = value.substr(18);
      if (ParseHex(value.substr(0, 8), e.attributes) && ParseHex(value.substr(9, 8), e.oldAttributes) &&
          SafeEntryPath(e.target) == e.target)
        entries_.push_back(std::move(e));
    }
  }
  begun_ = true;
  return phaseKnown;
}

bool Installation::Begin(const std::vector<File>& files, const std::vector<std::string>& folders) {
  std::set<std::string> seen;
  auto noteFolders = [&](const std::string& relative) {
    for (std::size_t at = relative.find('\\'); at != std::string::npos; at = relative.find('\\', at + 1)) {
      const std::string folder = relative.substr(0, at + 1);
      if (seen.insert(UpperAscii(folder)).second && files_.Attributes(Path(folder)) == Files::kNoFile)
        madeFolders_.push_back(folder);
    }
  };
  for (const std::string& folder : folders) noteFolders(folder);
  for (const File& f : files) {
    noteFolders(f.target);
    Entry e;
    e.target = f.target;
    e.attributes = f.attributes;
    e.oldAttributes = files_.Attributes(Path(f.target));
    if (e.oldAttributes != Files::kNoFile && (e.oldAttributes & kAttrDirectory)) return false;
    entries_.push_back(std::move(e));
  }
  if (!WriteJournal(Phase::Stage)) return false;
  begun_ = true;
  for (const std::string& folder : madeFolders_)
    if (!files_.MakeFolder(Path(folder.substr(0, folder.size() - 1)))) return false;
  return true;
}

bool Installation::Stage(std::size_t index, const std::string& data) {
  std::string error;
  return files_.Write(Path(entries_[index].target + kStagedSuffix), data, error);
}

bool Installation::Commit() {
  // From here on the install is finished, also by the next start, unless a
  // file cannot be put in place.
  if (!WriteJournal(Phase::Commit) || !RollForward()) return false;
  done_ = true;
  return true;
}

bool Installation::RollForward() {
  for (const Entry& e : entries_) {
    const std::string target = Path(e.target), staged = target + kStagedSuffix, backup = target + kBackupSuffix;
    // Gone already: put in place before the install was cut off.
    if (files_.Attributes(staged) == Files::kNoFile) continue;
    const std::uint32_t now = files_.Attributes(target);
    if (now != Files::kNoFile) {
      Discard(backup);  // a copy cut off, or left by an older install
      if ((now & kAttrDirectory) || !files_.Duplicate(target, backup)) return false;
      // A read-only, hidden or system file in the way would refuse the rename.
      if (now & (kAttrReadOnly | kAttrHidden | kAttrSystem)) files_.SetAttributes(target, kAttrNormal);
    }
    if (!files_.Rename(staged, target)) return false;
  }
  for (const Entry& e : entries_)
    if (!files_.SetAttributes(Path(e.target), e.attributes)) return false;
  for (const Entry& e : entries_) Discard(Path(e.target) + kBackupSuffix);
  files_.RemoveFile(Path(kJournalName));
  return true;
}

bool Installation::RollBack() {
  // Once undoing has begun, a start after a kill goes on undoing.
  if (phase_ == Phase::Commit) WriteJournal(Phase::RollBack);
  bool whole = true;
  std::set<std::string> folders;
  for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
    const std::string target = Path(e->target), staged = target + kStagedSuffix, backup = target + kBackupSuffix;
    const bool existed = e->oldAttributes != Files::kNoFile;
    folders.insert(target.substr(0, target.rfind('\\') + 1));
    if (files_.Attributes(staged) != Files::kNoFile) {
      // Not put in place: the file in the way is as it was but for its attributes.
      if (!files_.RemoveFile(staged)) whole = false;
      Discard(backup);
      if (existed) files_.SetAttributes(target, e->oldAttributes);
    } else if (phase_ != Phase::Stage) {
      // Put in place: the copy of the old file goes back, a new file goes.
      if (existed) {
        if (files_.Attributes(backup) != Files::kNoFile) {
          files_.SetAttributes(target, kAttrNormal);
          if (!files_.Rename(backup, target)) whole = false;
        }
        files_.SetAttributes(target, e->oldAttributes);
      } else if (files_.Attributes(target) != Files::kNoFile) {
        files_.SetAttributes(target, kAttrNormal);
        if (!files_.RemoveFile(target)) whole = false;
      }
    }
  }
  // A temporary file of a write cut off by a kill.
  for (const std::string& folder : folders) files_.RemoveLeftovers(folder);
  for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder)
    files_.RemoveFolder(Path(folder->substr(0, folder->size() - 1)));
  if (whole) files_.RemoveFile(Path(kJournalName));
  done_ = true;
  return whole;
}

// A copy may carry the read-only bit of its original.
void Installation::Discard(const std::string& path) {
  if (files_.Attributes(path) == Files::kNoFile) return;
  files_.SetAttributes(path, kAttrNormal);
  files_.RemoveFile(path);
}

bool ResolveInterruptedInstall(Files& files, const std::string& appDir) {
  if (files.Attributes(appDir + kJournalName) == Files::kNoFile) return true;
  Installation install(files, appDir);
  const bool known = install.ReadJournal();
  // A journal that cannot be read says nothing was put in place: only the
  // temporary files go.
  if (!known) install.phase_ = Installation::Phase::Stage;
  const bool resolved =
      (known && install.phase_ == Installation::Phase::Commit && install.RollForward()) || install.RollBack();
  install.done_ = true;
  // The journal's own temporary file, when a kill cut its writing off.
  files.RemoveLeftovers(appDir);
  return resolved;
}

}  // namespace lmf
