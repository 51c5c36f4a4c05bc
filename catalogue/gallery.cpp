/*
 * Matches catalogue entries with what is installed, keeps the filtered list and the queue of
 * previews, and runs catalogue refreshes and package installs. A job is a chain of steps driven by
 * the fetcher: Fetch starts a download, FetchEnded picks the next step, and the arrival methods
 * check and use the files. Refresh fetches the catalogue and then its signature before the model
 * is replaced, while an install fetches one package, checks it and restarts the widgets it had to
 * stop. One job runs at a time, with step_ telling where it stands and ticket_ telling its current
 * download from an older one. Failures end in one place that removes the downloads, returns to
 * idle and tells the listener.
 */
#include "catalogue/gallery.h"

#include <algorithm>
#include <utility>

#include "packages/package.h"
#include "settings/ini_file.h"
#include "settings/text.h"
#include "widgets/discovery.h"
#include "widgets/plugin_info.h"
#include "widgets/running_photos.h"

namespace lmf {

namespace {

// Text made of blanks gives no words, which HoldsAll then treats as matching every entry.
std::vector<std::string> Words(const std::string& lowerText) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < lowerText.size()) {
    std::size_t start = lowerText.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    std::size_t end = lowerText.find_first_of(" \t", start);
    if (end == std::string::npos) end = lowerText.size();
    words.push_back(lowerText.substr(start, end - start));
    at = end;
  }
  return words;
}

// Words are looked for as substrings and in any order, so "lock" finds "clock". Both sides must
// already be in lower case.
bool HoldsAll(const std::string& haystack, const std::vector<std::string>& words) {
  for (const std::string& w : words)
    if (haystack.find(w) == std::string::npos) return false;
  return true;
}

// The gallery's own files in package\: one name per entry, made of the id's
// letters and digits only, so an id can never lead a path anywhere.
std::string SafeFileWord(const std::string& id) {
  // Dots are replaced too, so "sample.clock" becomes "sample_clock" and no ".." can come through.
  // The cut to 64 bytes bounds the length of the file name.
  std::string word;
  for (char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_';
    word += plain ? c : '_';
  }
  return word.substr(0, 64);
}

}  // namespace

InstalledSet ReadInstalled(Files& files, const AppValues& app, const PluginLists& lists) {
  InstalledSet set;
  // Widgets come from the list in memory, so it has to be rescanned after an install before this
  // is called again; themes are read from their files each time. A theme without a Version counts
  // as 0, and its description path stays empty.
  for (const auto& w : lists.InstalledPluginList) set.widgets.push_back({w->Name, w->Version, w->IniPath});
  for (const std::string& name : ListFilesByExt(files, ThemesDir(app), kThemeExtensionWord)) {
    IniFile ini = LoadIni(files, ThemesDir(app) + name);
    set.themes.push_back({ThemeBaseName(name), ini.ReadInteger("Info", "Version", 0), std::string()});
  }
  return set;
}

const InstalledItem* InstalledFor(const CatalogueEntry& entry, const InstalledSet& installed) {
  // The match is by name, as an installed item carries no catalogue id. The pointer returned leads
  // into `installed`, which must outlive it.
  const std::vector<InstalledItem>& items = entry.kind == EntryKind::Theme ? installed.themes : installed.widgets;
  const InstalledItem* found = nullptr;
  // Two installed widgets may share a name: the newest decides.
  for (const InstalledItem& item : items)
    if (EqualsNoCase(item.name, entry.name) && (!found || item.version > found->version)) found = &item;
  return found;
}

EntryState StateOf(const CatalogueEntry& entry, const InstalledSet& installed) {
  const InstalledItem* item = InstalledFor(entry, installed);
  if (!item) return EntryState::Install;
  // An installed version newer than the catalogue's counts as installed, so no downgrade is
  // offered.
  return item->version < entry.version ? EntryState::Update : EntryState::Installed;
}

std::vector<std::string> PublisherKeys(const Settings& cfg, const std::string& projectKey) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  // Running up to and including the size is harmless: an empty setting makes one pass, yields an
  // empty key and ends. "K1; ;K2" gives K1 and K2, since blank pieces are dropped.
  while (start <= cfg.CatalogueKeys.size()) {
    std::size_t end = cfg.CatalogueKeys.find(';', start);
    if (end == std::string::npos) end = cfg.CatalogueKeys.size();
    std::string key = Trim(std::string_view(cfg.CatalogueKeys).substr(start, end - start));
    if (!key.empty()) keys.push_back(std::move(key));
    start = end + 1;
  }
  // The project's key is a fallback and not an addition: as soon as the settings name a key, it no
  // longer counts.
  if (keys.empty()) keys.push_back(projectKey);
  return keys;
}

bool UpdateCheckDue(const Settings& cfg, std::int64_t now) {
  if (!cfg.CheckForUpdates) return false;
  // A last check "in the future" means the clock was put back: check now
  // rather than wait for the clock to catch up.
  return cfg.LastUpdateCheck > now || now - cfg.LastUpdateCheck >= kUpdateCheckInterval;
}

// Gives the wait until the next look, in the unit of `now`; 0 means that checks are switched off.
std::int64_t NextUpdateLook(const Settings& cfg, std::int64_t now) {
  if (!cfg.CheckForUpdates) return 0;
  // Due now, or just checked in vain: the next try an hour on.
  if (UpdateCheckDue(cfg, now)) return kLongestUpdateLook;
  // Above 0 here, since a check that is due has returned already. The upper bound can cut the wait
  // short of the due time, so a look may find nothing due and has to ask again.
  const std::int64_t left = cfg.LastUpdateCheck + kUpdateCheckInterval - now;
  return std::clamp(left, kFirstUpdateLook, kLongestUpdateLook);
}

std::string UpdatesCaption(int count) { return count > 0 ? "Updates (" + std::to_string(count) + ")" : ""; }

std::string VersionText(std::int32_t version) { return std::to_string(version); }

void GalleryModel::Set(Catalogue catalogue, const InstalledSet& installed) {
  // The haystacks and states built below are addressed by the index of an entry, so the new
  // catalogue has to be in place first. The line ends between the fields keep a word from matching
  // across them: "Clock" by "Anna" is not found by "kan".
  catalogue_ = std::move(catalogue);
  haystacks_.clear();
  haystacks_.reserve(catalogue_.entries.size());
  for (const CatalogueEntry& e : catalogue_.entries)
    haystacks_.push_back(LowerAscii(e.name + "\n" + e.author + "\n" + e.summary));
  SetInstalled(installed);
  // The filter text is set aside while the rows are refilled with every new entry, then applied
  // again. Keeping the old rows would leave indexes into the catalogue that has just been
  // replaced.
  const std::string filter = std::move(filter_);
  filter_.clear();
  rows_.clear();
  rows_.reserve(catalogue_.entries.size());
  for (std::size_t i = 0; i < catalogue_.entries.size(); ++i) rows_.push_back(i);
  SetFilter(filter);
}

void GalleryModel::SetInstalled(const InstalledSet& installed) {
  // Rebuilt in full, in the order of the entries. The rows need no change, as the filter does not
  // look at states.
  states_.clear();
  states_.reserve(catalogue_.entries.size());
  for (const CatalogueEntry& e : catalogue_.entries) states_.push_back(StateOf(e, installed));
  updates_ = static_cast<int>(std::count(states_.begin(), states_.end(), EntryState::Update));
}

void GalleryModel::SetFilter(const std::string& text) {
  const std::string lower = LowerAscii(text);
  const std::vector<std::string> words = Words(lower);
  // Typing on narrows what is shown already; anything else starts again.
  const bool narrows = lower.compare(0, filter_.size(), filter_) == 0;
  if (!narrows) {
    rows_.clear();
    for (std::size_t i = 0; i < haystacks_.size(); ++i)
      if (HoldsAll(haystacks_[i], words)) rows_.push_back(i);
  } else if (!words.empty()) {
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                               [&](std::size_t i) { return !HoldsAll(haystacks_[i], words); }),
                rows_.end());
  }
  filter_ = lower;
}

std::string GalleryModel::Cell(std::size_t row, Column column) const {
  const CatalogueEntry& e = Entry(row);
  switch (column) {
    case kName:
      return e.name;
    case kAuthor:
      return e.author;
    case kVersion:
      return VersionText(e.version);
    case kState:
      return StateText(State(row));
    default:
      return std::string();
  }
}

// Gives the position in the filtered list, and -1 also for an entry that exists but is filtered
// out. FindEntry searches the whole catalogue and gives an index into it; the two numbers are not
// interchangeable.
int GalleryModel::RowOf(const std::string& id) const {
  for (std::size_t r = 0; r < rows_.size(); ++r)
    if (catalogue_.entries[rows_[r]].id == id) return static_cast<int>(r);
  return -1;
}

std::size_t GalleryModel::FindEntry(const std::string& id) const {
  for (std::size_t i = 0; i < catalogue_.entries.size(); ++i)
    if (catalogue_.entries[i].id == id) return i;
  return std::string::npos;
}

void PreviewQueue::Reset(std::size_t entries) {
  // The count has to be that of the catalogue later handed to Want, which ignores indexes beyond
  // either.
  states_.assign(entries, State::None);
  waiting_.clear();
  fetching_ = 0;
}

void PreviewQueue::Want(const Catalogue& catalogue, std::size_t entry) {
  if (entry >= states_.size() || entry >= catalogue.entries.size()) return;
  State& state = states_[entry];
  if (state == State::Waiting) {
    // Shown again: its turn comes sooner.
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), entry));
  } else if (state != State::None) {
    // Being fetched, shown or failed: none of these is queued again, so a failed preview is not
    // retried before Reset.
    return;
  } else if (catalogue.entries[entry].preview.empty()) {
    // Without an address there is nothing to fetch, so the entry is settled here and takes no
    // place in the queue.
    state = State::Failed;
    return;
  }
  state = State::Waiting;
  // The back of the queue is served first, so what was asked for last, and is likely still in
  // view, goes ahead of older wishes.
  waiting_.push_back(entry);
  if (waiting_.size() > kMostWaiting) {
    // The oldest wish is dropped once the queue is too long. Its state returns to None so that
    // showing the entry again can queue it anew.
    states_[waiting_.front()] = State::None;
    waiting_.erase(waiting_.begin());
  }
}

std::size_t PreviewQueue::Next() {
  // The result npos means that nothing may start now. Each index given out holds one of the
  // kAtOnce places until Ended is called for it.
  if (waiting_.empty() || fetching_ >= kAtOnce) return std::string::npos;
  const std::size_t entry = waiting_.back();
  waiting_.pop_back();
  states_[entry] = State::Fetching;
  ++fetching_;
  return entry;
}

void PreviewQueue::Ended(std::size_t entry, bool shown) {
  // An end for an entry that is not being fetched changes nothing, so reporting the same end twice
  // cannot lower fetching_ twice.
  if (entry >= states_.size() || states_[entry] != State::Fetching) return;
  states_[entry] = shown ? State::Shown : State::Failed;
  --fetching_;
}

InstalledSet Gallery::Installed() { return ReadInstalled(*d_.ports->files, *d_.app, *d_.lists); }

void Gallery::Refresh() {
  // The step, the ticket and the file names are shared by refreshes and installs, so a second
  // request during a job is dropped and not queued.
  if (Busy()) return;
  catalogueFile_ = DownloadFolder() + "catalogue.json.download~";
  signatureFile_ = DownloadFolder() + "catalogue.json.sig.download~";
  status_ = "Reading the catalogue...";
  Fetch(Step::FetchingCatalogue, d_.cfg->CatalogueUrl, catalogueFile_, kMaxCatalogueBytes + 1);
}

void Gallery::Install(const std::string& id) {
  if (Busy()) return;
  const std::size_t index = model_.FindEntry(id);
  if (index == std::string::npos) return;
  const CatalogueEntry& entry = model_.catalogue().entries[index];
  // Cleared before anything can fail, so these hold the outcome of the latest install and not of
  // an earlier one.
  installedIni_.clear();
  installedTheme_.clear();
  // Checked before the download, so a package that this host cannot run costs no traffic.
  if (!entry.host.empty() && CompareVersions(d_.hostVersion, entry.host) < 0) {
    Fail("\"" + entry.name + "\" needs Lumifold " + entry.host + " or newer; this is " + d_.hostVersion + ".");
    return;
  }
  // The id is kept instead of the index or a reference; PackageArrived looks the entry up again
  // when the download has ended.
  entryId_ = id;
  packageFile_ = DownloadFolder() + SafeFileWord(id) + ".download~";
  status_ = "Downloading \"" + entry.name + "\"...";
  // One byte more than signed for: a longer package stops there, and the
  // check below still sees that it is too long.
  Fetch(Step::Downloading, entry.package, packageFile_, entry.size + 1);
}

void Gallery::Cancel() {
  if (!Busy()) return;
  d_.fetcher->Cancel(ticket_);
  ++ticket_;  // the end of the cancelled fetch is no longer awaited
  // The fetch may still be holding its file at this point; FetchEnded tries the removal again when
  // the cancelled download reports its end.
  RemoveDownloads();
  step_ = Step::Idle;
  status_ = "Cancelled; nothing was installed.";
  if (d_.changed) d_.changed();
}

void Gallery::Fetch(Step step, const std::string& url, const std::string& file, std::uint64_t maxBytes) {
  const std::string& folder = DownloadFolder();
  // The folder is made for every fetch because RemoveDownloads takes it away after a job. The last
  // character, the trailing separator, is cut from the path.
  if (!folder.empty()) d_.ports->files->MakeFolder(folder.substr(0, folder.size() - 1));
  // Step and ticket are set before Start, so an end reported at once already matches them. If
  // Start refuses, Fail returns the step to idle.
  step_ = step;
  ++ticket_;
  if (folder.empty() || !d_.fetcher->Start(ticket_, url, file, maxBytes)) {
    Fail("The download could not be started.");
    return;
  }
  if (d_.changed) d_.changed();
}

void Gallery::FetchEnded(int ticket, bool ok) {
  // Cancel and each new fetch raise the ticket, so a late end carries an older number and cannot
  // drive the present job on.
  if (ticket != ticket_ || !Busy()) {
    // A cancelled download that has ended has removed its file: the
    // folder, empty now, goes too (unless another download has begun).
    if (!Busy()) RemoveDownloads();
    return;
  }
  const Step step = step_;
  if (!ok) {
    Fail(step == Step::Downloading ? "The package could not be downloaded (no network, or the server went away)."
                                   : "The catalogue could not be downloaded (no network, or no catalogue there).");
    return;
  }
  if (step == Step::FetchingCatalogue) {
    // The signature is a second fetch within the same job, so the gallery stays busy in between.
    // The catalogue file remains on disk unread until both have arrived.
    Fetch(Step::FetchingSignature, d_.cfg->CatalogueUrl + kSignatureSuffix, signatureFile_, kMaxSignatureBytes);
  } else if (step == Step::FetchingSignature) {
    CatalogueArrived();
  } else {
    PackageArrived();
  }
}

void Gallery::CatalogueArrived() {
  Files& files = *d_.ports->files;
  std::string bytes, signature, error;
  Catalogue catalogue;
  const bool read = files.Read(catalogueFile_, bytes) && files.Read(signatureFile_, signature);
  // Both texts are in memory by now, so the files can go before the outcome is known, and the
  // paths below need no clean-up of their own.
  RemoveDownloads();
  if (!read) {
    Fail("The downloaded catalogue could not be read.");
    return;
  }
  if (!VerifyCatalogue(*d_.ports->crypto, PublisherKeys(*d_.cfg, d_.projectKey), bytes, signature, catalogue,
                       error)) {
    Fail("The catalogue was refused: " + error + ".");
    return;
  }
  // Reached only with a verified catalogue, so a refresh that fails leaves the earlier list in
  // place and usable.
  model_.Set(std::move(catalogue), Installed());
  loaded_ = true;
  ++reads_;
  step_ = Step::Idle;
  const std::size_t n = model_.catalogue().entries.size();
  status_ = std::to_string(n) + (n == 1 ? " entry" : " entries") + " in the catalogue.";
  if (d_.changed) d_.changed();
}

void Gallery::PackageArrived() {
  const std::size_t index = model_.FindEntry(entryId_);
  if (index == std::string::npos) {
    Fail("The entry is no longer in the catalogue.");
    return;
  }
  // A copy, so that the install and the messages after it do not depend on the model's list
  // staying as it is.
  const CatalogueEntry entry = model_.catalogue().entries[index];
  std::string error;
  if (!InstallChecked(entry, packageFile_, error)) {
    Fail("\"" + entry.name + "\" was not installed: " + error + ".");
    return;
  }
  RemoveDownloads();
  // Has to follow InstallChecked, which rescans the widgets; before that, the entry would still
  // show its old state.
  model_.SetInstalled(Installed());
  Done("\"" + entry.name + "\" " + VersionText(entry.version) + " is installed.");
}

bool Gallery::InstallChecked(const CatalogueEntry& entry, const std::string& path, std::string& error) {
  const Ports& ports = *d_.ports;
  {
    // The inner block releases the package's bytes before the install, which works from the file's
    // path.
    std::string bytes;
    if (!ports.files->Read(path, bytes)) {
      error = "the downloaded package could not be read";
      return false;
    }
    if (!PackageMatches(*ports.crypto, entry, bytes, error)) return false;
  }
  const bool widget = entry.kind == EntryKind::Widget;
  // The photos whose files the package replaces (a widget's update, or a
  // theme that brings a newer version of a widget in use) stop, their DLL
  // freed so it can be replaced; they keep their places in the list and their
  // sections, and start again afterwards, also when the install fails.
  std::vector<TPluginDllInfo*> stopped;
  std::vector<std::string> targets;
  PackageTargets(ports, *d_.app, path, widget, targets);
  System& system = *ports.system;
  // Both sides are put in upper case by the same system call, so paths that differ in case alone
  // are seen as the same file.
  for (std::string& target : targets) target = system.UpperCase(target);
  const auto replaced = [&](const std::string& file) {
    return !file.empty() && std::find(targets.begin(), targets.end(), system.UpperCase(file)) != targets.end();
  };
  // Held in a variable because `old` points into it. The installed widget's own description path
  // is compared as well as the targets, which catches a running photo even if the package does not
  // write to that path.
  const InstalledSet before = Installed();
  const InstalledItem* old = widget ? InstalledFor(entry, before) : nullptr;
  const std::string oldIni = old ? system.UpperCase(old->iniPath) : std::string();
  for (const auto& photo : d_.photos->List())
    if (photo->DllHandle &&
        ((!oldIni.empty() && system.UpperCase(photo->IniPath) == oldIni) || replaced(photo->IniPath) ||
         replaced(photo->DllPath))) {
      // Exit comes before the handle is freed, so the photo has ended while its DLL is still
      // loaded.
      d_.photos->Exit(*photo, false);
      photo->DllHandle.Free();
      stopped.push_back(photo.get());
    }
  const bool installed = InstallPackageQuietly(ports, *d_.app, path, widget, error);
  // Done after a failed install too, and before the restart, so that the photos below are given
  // descriptions that match the files now on disk.
  RescanInstalledPlugins(*ports.files, *d_.app, *d_.lists);
  if (installed && widget) installedIni_ = d_.app->PackageIniPath;
  d_.app->PackageIniPath.clear();
  for (TPluginDllInfo* photo : stopped) {
    // The pointers in `stopped` do not own their photos, so one that has left the list in the
    // meantime is skipped.
    if (d_.photos->PositionOf(photo) < 0) continue;
    // The new description (its DLL may have a new name) goes to the photo;
    // its description's path stays as the theme names it.
    for (const auto& w : d_.lists->InstalledPluginList)
      if (system.UpperCase(w->IniPath) == system.UpperCase(photo->IniPath)) {
        // The assignment below copies just the description part of the photo but overwrites
        // IniPath with it, so the photo's own spelling is saved and put back.
        const std::string iniPath = photo->IniPath;
        static_cast<WidgetDescription&>(*photo) = *w;
        photo->IniPath = iniPath;
      }
    d_.photos->StartAgain(*photo);
  }
  // Announced once after all photos are running again, not for each of them.
  if (!stopped.empty()) d_.photos->Changed();
  if (installed && !widget) {
    // Read afresh, since `before` does not know the theme just installed. The file name is built
    // from the name found on disk, which may differ in case from the catalogue's.
    const InstalledSet after = Installed();
    if (const InstalledItem* theme = InstalledFor(entry, after)) installedTheme_ = theme->name + kThemeExtension;
  }
  return installed;
}

void Gallery::Fail(const std::string& line) {
  // The files go and the step turns idle before the listener is called, so a listener that starts
  // a new job from there is not turned away as busy.
  RemoveDownloads();
  step_ = Step::Idle;
  status_ = line;
  if (d_.changed) d_.changed();
}

// Unlike Fail, this leaves the downloads alone; the caller has removed them by then.
void Gallery::Done(const std::string& line) {
  step_ = Step::Idle;
  status_ = line;
  if (d_.changed) d_.changed();
}

void Gallery::RemoveDownloads() {
  Files& files = *d_.ports->files;
  // The paths stay set after a job, so this may run again at any time; files that are gone are
  // passed over.
  for (const std::string* path : {&catalogueFile_, &signatureFile_, &packageFile_})
    if (!path->empty() && files.Exists(*path)) files.RemoveFile(*path);
  // The folder goes too once it is empty (removing one that is not, or is
  // gone, fails and changes nothing): nothing of the gallery's stays.
  const std::string& folder = DownloadFolder();
  if (!folder.empty()) files.RemoveFolder(folder.substr(0, folder.size() - 1));
}

}  // namespace lmf
