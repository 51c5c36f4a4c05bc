// The gallery ("Get widgets..."): what it shows of the signed catalogue and
// what an install or an update from it does. The window (adapters/win32)
// paints a GalleryModel and hands the ends of its downloads to a Gallery;
// every decision is made here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/ports.h"
#include "settings/UntPub.h"

namespace lmf {

struct PluginLists;
class RunningPhotos;

// The quiet check for updates runs at most this often.
inline constexpr std::int64_t kUpdateCheckInterval = 24 * 60 * 60;
// A catalogue or signature larger than this is refused while it downloads.
inline constexpr std::uint64_t kMaxSignatureBytes = 4096;
// A preview picture is read up to this size; a longer one is not shown.
inline constexpr std::uint64_t kMaxPreviewBytes = 1024 * 1024;

enum class EntryState { Install, Update, Installed };
inline const char* StateText(EntryState s) {
  return s == EntryState::Install ? "Install" : s == EntryState::Update ? "Update" : "Installed";
}

// What is installed, as the gallery compares it with the catalogue: the
// widgets by the Name and Version of their FRIMLET.ini, the themes by their
// file's name (without ".lmfTheme") and the Version of its [Info] section.
struct InstalledItem {
  std::string name;
  std::int32_t version = 0;
  std::string iniPath;  // a widget's FRIMLET.ini; "" for a theme
};
struct InstalledSet {
  std::vector<InstalledItem> widgets, themes;
};
InstalledSet ReadInstalled(Files& files, const AppValues& app, const PluginLists& lists);

// Install when nothing of that name is installed, Update when the installed
// version is older than the entry's, Installed when it is the same or newer.
// Names compare without regard to case.
EntryState StateOf(const CatalogueEntry& entry, const InstalledSet& installed);
// The installed widget or theme the entry stands for; null for none.
const InstalledItem* InstalledFor(const CatalogueEntry& entry, const InstalledSet& installed);

// The publisher keys config.ini lists (";" between them, blanks ignored);
// the project's key when the setting is empty.
std::vector<std::string> PublisherKeys(const Settings& cfg, const std::string& projectKey);

// Whether the quiet check for updates is due: on, and a day gone since the
// last one (or the clock put back before it).
bool UpdateCheckDue(const Settings& cfg, std::int64_t now);
// How many seconds the host waits before it looks again whether the quiet
// check is due, for a host that runs for days: until it is due, but at least
// half a minute (so it never competes with the host's start) and at most an
// hour (a machine that slept, a clock put right, a check that found no
// network: each is noticed within the hour). 0 when the check is off.
inline constexpr std::int64_t kFirstUpdateLook = 30, kLongestUpdateLook = 60 * 60;
std::int64_t NextUpdateLook(const Settings& cfg, std::int64_t now);
// The tray menu's caption for `count` updates; "" for none (no item).
std::string UpdatesCaption(int count);

// The gallery's list: the catalogue's entries with their states, narrowed
// by the search box as the user types. The list view asks it for rows only
// as they are shown (a virtual list), so a catalogue of any size opens at once.
class GalleryModel {
 public:
  enum Column { kName, kAuthor, kVersion, kState, kColumns };

  void Set(Catalogue catalogue, const InstalledSet& installed);
  // Recomputes the states (after an install); the filter stays.
  void SetInstalled(const InstalledSet& installed);
  // Shows the entries whose name, author or summary hold every word of
  // `text`, without regard to case; "" shows all. A text that extends the
  // last one only narrows the rows already shown.
  void SetFilter(const std::string& text);

  std::size_t Rows() const { return rows_.size(); }
  // The entry on a row; rows are positions in Rows().
  const CatalogueEntry& Entry(std::size_t row) const { return catalogue_.entries[rows_[row]]; }
  std::size_t EntryIndex(std::size_t row) const { return rows_[row]; }
  EntryState State(std::size_t row) const { return states_[rows_[row]]; }
  // How many entries of the catalogue are updates, whatever the filter: what
  // the daily check offers as "Updates (N)".
  int Updates() const { return updates_; }
  std::string Cell(std::size_t row, Column column) const;
  // The row of the entry `id`, or -1 when the filter hides it.
  int RowOf(const std::string& id) const;
  const Catalogue& catalogue() const { return catalogue_; }
  std::size_t FindEntry(const std::string& id) const;  // index in the catalogue; npos for none

 private:
  Catalogue catalogue_;
  std::vector<EntryState> states_;
  int updates_ = 0;
  std::vector<std::string> haystacks_;  // lower-case name, author and summary
  std::vector<std::size_t> rows_;
  std::string filter_;  // lower case
};

// The list's preview pictures: fetched only for the rows the list shows, so
// a catalogue of thousands never fetches thousands; the rows shown last come
// first, a few at a time, each entry's picture once per catalogue.
class PreviewQueue {
 public:
  enum class State { None, Waiting, Fetching, Shown, Failed };
  // Downloads under way at once.
  static constexpr std::size_t kAtOnce = 2;
  // Entries waiting at most: those scrolled past long ago go back to None
  // and are wanted again when they are shown again.
  static constexpr std::size_t kMostWaiting = 64;

  // A new catalogue of `entries` entries: nothing fetched yet.
  void Reset(std::size_t entries);
  // The list shows the entry `entry` (an index in the catalogue); an entry
  // without a preview address has none to fetch.
  void Want(const Catalogue& catalogue, std::size_t entry);
  // The next entry to fetch, now Fetching; npos when none waits or kAtOnce
  // are under way.
  std::size_t Next();
  // The fetch of `entry` ended: its picture is shown, or it has none.
  void Ended(std::size_t entry, bool shown);
  State StateOf(std::size_t entry) const { return entry < states_.size() ? states_[entry] : State::None; }

 private:
  std::vector<State> states_;
  std::vector<std::size_t> waiting_;  // the newest wish last
  std::size_t fetching_ = 0;
};

// A version as the list shows it: the widgets' own integer, in decimal.
std::string VersionText(std::int32_t version);

// The download thread as the gallery uses it: fetch one address into one
// file and report the end to the gallery's window (on its thread) with
// Gallery::FetchEnded. A body longer than `maxBytes` is cut there and the
// fetch ends as done: the checks that follow tell the user it is too long.
// A fetch that fails or is cancelled removes its file before it ends; Cancel
// returns at once, and the cancelled fetch's end may still arrive (stale).
class GalleryFetcher {
 public:
  virtual ~GalleryFetcher() = default;
  virtual bool Start(int ticket, const std::string& url, const std::string& filePath, std::uint64_t maxBytes) = 0;
  virtual void Cancel(int ticket) = 0;
};

// The gallery's window as the tray menu opens it.
class GalleryView {
 public:
  virtual ~GalleryView() = default;
  // Shows the window (made on first use) and brings it to the front; a
  // catalogue not read yet is fetched.
  virtual void ShowGallery() = 0;
  // Starts the quiet checks for updates, called once at start: whenever the
  // check is due (UpdateCheckDue, looked at as NextUpdateLook says), the
  // catalogue is fetched without showing anything, and UpdatesAvailable
  // takes what it offers.
  virtual void CheckForUpdatesIfDue() {}
};

// The gallery's part of the host: installs and updates from the catalogue.
// Its downloads go to a folder outside the application folder, so nothing
// reaches the application folder before the package has matched its signed
// entry and passed every check of the package installer; a failure removes
// the downloaded file and leaves the application folder as it was.
class Gallery {
 public:
  enum class Step { Idle, FetchingCatalogue, FetchingSignature, Downloading };
  struct Deps {
    const Ports* ports = nullptr;
    AppValues* app = nullptr;
    Settings* cfg = nullptr;
    PluginLists* lists = nullptr;
    RunningPhotos* photos = nullptr;
    GalleryFetcher* fetcher = nullptr;
    std::string downloadFolder;     // where downloads go, "\" at the end: the user's temporary folder's own
    std::string projectKey;         // the built-in publisher key
    std::string hostVersion;        // "1.2.511"
    std::function<void()> changed;  // the model, the status or the step changed
  };
  explicit Gallery(Deps deps) : d_(std::move(deps)) {}

  // Fetches the catalogue and its signature again.
  void Refresh();
  // Downloads, checks and installs the entry `id` (or updates it).
  void Install(const std::string& id);
  // Ends the fetch under way; nothing is installed and nothing stays.
  void Cancel();
  // The end of the fetch `ticket` (stale tickets are ignored).
  void FetchEnded(int ticket, bool ok);

  Step step() const { return step_; }
  bool Busy() const { return step_ != Step::Idle; }
  // One readable line: what happens or what went wrong.
  const std::string& Status() const { return status_; }
  GalleryModel& model() { return model_; }
  // The widget the last install put in (its FRIMLET.ini); "" when none or a theme.
  const std::string& InstalledIni() const { return installedIni_; }
  // The theme the last install put in (file name with extension); "" when none.
  const std::string& InstalledTheme() const { return installedTheme_; }
  // Whether a catalogue was read and checked.
  bool Loaded() const { return loaded_; }
  // How many catalogues were read and checked: a new one has new entries.
  std::size_t CataloguesRead() const { return reads_; }

  // Where the gallery downloads to ("\" at the end).
  const std::string& DownloadFolder() const { return d_.downloadFolder; }

 private:
  void Fetch(Step step, const std::string& url, const std::string& file, std::uint64_t maxBytes);
  void CatalogueArrived();
  void PackageArrived();
  void Fail(const std::string& line);
  void RemoveDownloads();
  void Done(const std::string& line);
  bool InstallChecked(const CatalogueEntry& entry, const std::string& path, std::string& error);
  InstalledSet Installed();

  Deps d_;
  GalleryModel model_;
  Step step_ = Step::Idle;
  int ticket_ = 0;
  std::string status_, entryId_, installedIni_, installedTheme_;
  std::string catalogueFile_, signatureFile_, packageFile_;
  bool loaded_ = false;
  std::size_t reads_ = 0;
};

}  // namespace lmf
