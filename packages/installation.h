// Putting a package's files into the application folder, all of them or none,
// also across a kill: a small journal in the application folder says what an
// install under way writes and replaces, and the next install or start
// finishes or undoes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ports.h"

namespace lmf {

// Every file is first written beside its target ("<name>.new~"); only when
// all are written are they renamed into place, each replaced file kept as a
// copy ("<name>.old~") until the end. A failure puts back what was replaced
// and removes what was added.
class Installation {
 public:
  Installation(Files& files, std::string appDir);
  ~Installation();  // undoes an install not committed
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  struct File {
    std::string target;  // below the application folder
    std::uint32_t attributes = 0;
  };
  // Notes the install in its journal and makes the folders it needs: those
  // of the files and `folders` (each ending in "\"). False when the journal
  // cannot be written or a folder stands where a file goes.
  bool Begin(const std::vector<File>& files, const std::vector<std::string>& folders);
  // Writes the data of the file `index` of Begin under its temporary name.
  bool Stage(std::size_t index, const std::string& data);
  // Puts every staged file in place; false (and everything undone) when one
  // cannot be.
  bool Commit();

 private:
  friend bool ResolveInterruptedInstall(Files& files, const std::string& appDir);
  enum class Phase { Stage, Commit, RollBack };
  struct Entry {
    std::string target;
    std::uint32_t attributes = 0;
    std::uint32_t oldAttributes = Files::kNoFile;  // of the file replaced; kNoFile for a new one
  };

  std::string Path(const std::string& relative) const { return appDir_ + relative; }
  bool WriteJournal(Phase phase);
  bool ReadJournal();
  // Finishes an install whose files are all staged; false when one cannot
  // be put in place (nothing undone yet).
  bool RollForward();
  // Undoes as much as the files on disk show was done; false when something
  // that was replaced could not be put back.
  bool RollBack();
  void Discard(const std::string& path);

  Files& files_;
  const std::string appDir_;
  Phase phase_ = Phase::Stage;
  std::vector<Entry> entries_;
  std::vector<std::string> madeFolders_;  // folders this install makes, parents first
  bool begun_ = false, done_ = false;
};

// Finishes or undoes an install that was cut off (the process killed, the
// power gone), so the folder holds the old files or the new ones. Nothing to
// do without a journal. False when the journal could not be resolved; it is
// then kept for the next try.
bool ResolveInterruptedInstall(Files& files, const std::string& appDir);

}  // namespace lmf
