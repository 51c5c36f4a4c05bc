// The gallery: the entries' states, the filter as you type, the daily check's
// decision, and installs and updates from a signed catalogue, each failure
// leaving the application folder as it was.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "catalogue/gallery.h"
#include "settings/config.h"
#include "tests/fakes/fakes.h"
#include "widgets/discovery.h"

namespace lmf {
namespace {

using test::FakeHost;

CatalogueEntry Entry(const std::string& name, std::int32_t version, EntryKind kind = EntryKind::Widget) {
  CatalogueEntry e;
  e.id = "id." + name;
  e.kind = kind;
  e.name = name;
  e.version = version;
  return e;
}

// An entry is matched by kind and name, then the version decides: higher than the installed one is
// an update, equal or lower counts as installed, and no match means install. Clock 130 against 120
// is an update; 110 is not.
TEST(GalleryStates, FromTheInstalledVersions) {
  InstalledSet installed;
  installed.widgets = {{"Clock", 120, "C:\\APP\\PLUGINS\\CLOCK\\FRIMLET.INI"}, {"Notes", 100, ""}};
  installed.themes = {{"Garden", 3, ""}};
  struct Case {
    CatalogueEntry entry;
    EntryState state;
  } cases[] = {
      {Entry("Weather", 100), EntryState::Install},
      {Entry("Clock", 130), EntryState::Update},
      {Entry("clock", 120), EntryState::Installed},  // names compare without case
      {Entry("Clock", 110), EntryState::Installed},  // an older entry is no update
      {Entry("Garden", 4, EntryKind::Theme), EntryState::Update},
      {Entry("Garden", 3, EntryKind::Theme), EntryState::Installed},
      {Entry("Clock", 100, EntryKind::Theme), EntryState::Install},  // a theme is not a widget
  };
  for (const Case& c : cases)
    EXPECT_EQ(StateOf(c.entry, installed), c.state) << c.entry.name << " " << c.entry.version;
  Catalogue catalogue;
  for (const Case& c : cases) catalogue.entries.push_back(c.entry);
  GalleryModel model;
  model.Set(catalogue, installed);
  EXPECT_EQ(model.Updates(), 2);
  EXPECT_EQ(UpdatesCaption(2), "Updates (2)");
  EXPECT_EQ(UpdatesCaption(0), "");
}

TEST(GalleryStates, InstalledThemesAndWidgetsAreReadFromTheFolder) {
  FakeHost h;
  // The rescan leaves out widgets whose DLL does not exist, so the DLL has to be known before it
  // runs.
  h.widgets.Add("C:\\APP\\Res\\Dll\\clock.dll");
  h.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\nVersion=120\r\ndllName=clock.dll\r\n");
  h.files.Put("C:\\APP\\Themes\\Garden.lmfTheme", "[Info]\r\nVersion=7\r\n");
  h.files.Put("C:\\APP\\Themes\\Plain.lmfTheme", "[Info]\r\nAuthor=x\r\n");
  // ReadInstalled takes the widgets from the lists, so the rescan has to come first; the themes
  // are read from the Themes folder.
  RescanInstalledPlugins(h.files, h.p.app, h.p.lists);
  InstalledSet s = ReadInstalled(h.files, h.p.app, h.p.lists);
  ASSERT_EQ(s.widgets.size(), 1u);
  EXPECT_EQ(s.widgets[0].version, 120);
  ASSERT_EQ(s.themes.size(), 2u);
  EXPECT_EQ(s.themes[0].name, "Garden");
  EXPECT_EQ(s.themes[0].version, 7);
  EXPECT_EQ(s.themes[1].version, 0);
}

TEST(GalleryModel, FilterAsYouTypeNarrowsAndWidensAgain) {
  Catalogue c;
  // Name, author and summary. All three are searched, which is why Weather turns up for "clock"
  // through its summary.
  const char* names[][3] = {{"Clock", "Lumifold", "An analogue clock"},
                            {"Big Clock", "Anna", "Digits"},
                            {"Weather", "Lumifold", "Rain or sun, by the clock"},
                            {"Notes", "Bob", "Sticky notes"}};
  for (auto& n : names) {
    CatalogueEntry e = Entry(n[0], 1);
    e.author = n[1];
    e.summary = n[2];
    c.entries.push_back(e);
  }
  GalleryModel m;
  m.Set(c, InstalledSet());
  auto shown = [&] {
    std::string s;
    for (std::size_t r = 0; r < m.Rows(); ++r) s += (s.empty() ? "" : ",") + m.Entry(r).name;
    return s;
  };
  EXPECT_EQ(shown(), "Clock,Big Clock,Weather,Notes");
  struct Step {
    const char* typed;
    const char* rows;
  } steps[] = {
      {"c", "Clock,Big Clock,Weather,Notes"},  // "c" is in every haystack ("Sticky")
      {"cl", "Clock,Big Clock,Weather"},
      {"CLO", "Clock,Big Clock,Weather"},
      {"clo lumi", "Clock,Weather"},  // every word must be there
      {"clo lumif", "Clock,Weather"},
      {"clo", "Clock,Big Clock,Weather"},  // back: widens again
      {"anna", "Big Clock"},
      {"", "Clock,Big Clock,Weather,Notes"},
      {"zzz", ""},
  };
  // One model takes the steps in turn, so going from "clo lumif" back to "clo" proves that rows
  // dropped by a narrower filter return. Big Clock drops out at "clo lumi" because none of its
  // fields holds the second word.
  for (const Step& s : steps) {
    m.SetFilter(s.typed);
    EXPECT_EQ(shown(), s.rows) << "typed \"" << s.typed << "\"";
  }
  m.SetFilter("notes");
  m.Set(c, InstalledSet());  // a new catalogue keeps what is typed
  EXPECT_EQ(shown(), "Notes");
  EXPECT_EQ(m.Cell(0, GalleryModel::kState), "Install");
  // Rows are counted within the filtered view: Notes is the fourth entry but row 0, and Clock,
  // filtered out, has no row.
  EXPECT_EQ(m.RowOf("id.Notes"), 0);
  EXPECT_EQ(m.RowOf("id.Clock"), -1);
}

// The queue hands out the row wanted last first, allows two fetches under way and returns npos
// when nothing may start. A wanted row waits, is fetched, and becomes Shown or Failed when its
// fetch ends.
TEST(GalleryPreviews, OnlyShownRowsAreFetchedNewestFirstAFewAtATime) {
  Catalogue c;
  for (int i = 0; i < 200; ++i) {
    CatalogueEntry e;
    e.id = "id." + std::to_string(i);
    if (i != 3) e.preview = "http://127.0.0.1/p" + std::to_string(i) + ".png";  // 3 has no picture
    c.entries.push_back(e);
  }
  PreviewQueue q;
  q.Reset(c.entries.size());
  EXPECT_EQ(q.Next(), std::string::npos);  // nothing shown, nothing fetched
  for (std::size_t i = 0; i < 5; ++i) q.Want(c, i);
  // A row without a picture address fails at once and takes no turn, so it does not hold up the
  // others.
  EXPECT_EQ(q.StateOf(3), PreviewQueue::State::Failed);
  // Waiting rows are now taken in the order 1, 4, 2, 0: wanting a waiting row again moves it to
  // the front instead of adding it twice.
  q.Want(c, 1);  // shown again: its turn comes sooner
  EXPECT_EQ(q.Next(), 1u);
  EXPECT_EQ(q.Next(), 4u);
  EXPECT_EQ(q.Next(), std::string::npos);  // two under way
  q.Ended(4, true);
  // Row 4 is already shown, so wanting it adds nothing and the free place goes to row 2.
  q.Want(c, 4);  // fetched once only
  EXPECT_EQ(q.StateOf(4), PreviewQueue::State::Shown);
  EXPECT_EQ(q.Next(), 2u);
  q.Ended(1, false);
  // Row 1 has ended already; the repeat must not turn Failed into Shown.
  q.Ended(1, true);  // a second end changes nothing
  EXPECT_EQ(q.StateOf(1), PreviewQueue::State::Failed);
  EXPECT_EQ(q.Next(), 0u);
  EXPECT_EQ(q.Next(), std::string::npos);

  // Scrolling through all of it: only the latest rows wait; the ones
  // scrolled past are wanted again when they come back.
  for (std::size_t i = 5; i < 200; ++i) q.Want(c, i);
  EXPECT_EQ(q.StateOf(5), PreviewQueue::State::None);
  EXPECT_EQ(q.StateOf(199 - PreviewQueue::kMostWaiting), PreviewQueue::State::None);
  EXPECT_EQ(q.StateOf(200 - PreviewQueue::kMostWaiting), PreviewQueue::State::Waiting);
  q.Ended(2, true);
  EXPECT_EQ(q.Next(), 199u);

  // A new catalogue: the ends of the old one's fetches change nothing.
  q.Reset(c.entries.size());
  // Row 199 was under way when the queue was reset. Its end must not mark the new catalogue's row
  // 199 as shown.
  q.Ended(199, true);
  EXPECT_EQ(q.StateOf(199), PreviewQueue::State::None);
  q.Want(c, 7);
  EXPECT_EQ(q.Next(), 7u);
  EXPECT_EQ(q.Next(), std::string::npos);
}

TEST(GallerySettings, DailyCheckAndKeys) {
  Settings cfg;
  const std::int64_t day = kUpdateCheckInterval, now = 2000000000;  // past 2038 in 64 bits is fine too
  const std::int64_t hour = 3600;
  // `look`: seconds until a host that runs on looks again.
  struct Case {
    bool on;
    std::int64_t last;
    bool due;
    std::int64_t look;
  } cases[] = {
      {true, 0, true, hour},                      // never checked (or checked in vain): again in an hour
      {true, now - day + 1, false, 30},           // less than a day ago: when due, but not at once
      {true, now - day + 600, false, 600},        // due in ten minutes
      {true, now - 3 * hour, false, hour},        // due in 21 hours: looked at again within the hour
      {true, now - day, true, hour},              // a day ago
      {true, now + hour, true, hour},             // the clock was put back
      {false, 0, false, 0},                       // switched off: no look
  };
  // One Settings object is reused, so both fields are set each time. While no check is due, the
  // wait is the time left, held between 30 seconds and an hour: 1 second left gives 30, 600 gives
  // 600, 21 hours gives 3600. A last check in the future counts as due; otherwise a clock put back
  // would hold up the checks until that time had passed again.
  for (const Case& c : cases) {
    cfg.CheckForUpdates = c.on;
    cfg.LastUpdateCheck = c.last;
    EXPECT_EQ(UpdateCheckDue(cfg, now), c.due) << c.on << " " << c.last;
    EXPECT_EQ(NextUpdateLook(cfg, now), c.look) << c.on << " " << c.last;
  }
  // An empty setting falls back to the project's key. Keys that are given replace it; they are
  // split at semicolons and trimmed, and blank parts are dropped.
  cfg.CatalogueKeys = "";
  EXPECT_EQ(PublisherKeys(cfg, "PROJECT"), std::vector<std::string>{"PROJECT"});
  cfg.CatalogueKeys = " a ; ;b";
  EXPECT_EQ(PublisherKeys(cfg, "PROJECT"), (std::vector<std::string>{"a", "b"}));
}

TEST(GallerySettings, TheCatalogueKeysAppearInConfigIniOnlyOnceChanged) {
  FakeHost h;
  const char* path = "C:\\APP\\config.ini";
  LoadConfig(h.p.ports, h.p.app, h.p.cfg);
  EXPECT_EQ(h.p.cfg.CatalogueUrl, "https://lumifold.example/catalogue/catalogue.json");
  EXPECT_TRUE(h.p.cfg.CheckForUpdates);
  // Saving untouched defaults writes none of the catalogue keys, so an absent key goes on meaning
  // the default.
  SaveConfig(h.p.ports, h.p.app, h.p.cfg);
  EXPECT_EQ(h.files.Get(path).find("Catalogue"), std::string::npos);
  EXPECT_EQ(h.files.Get(path).find("Update"), std::string::npos);

  h.p.cfg.CatalogueUrl = "http://127.0.0.1:8123/catalogue.json";
  h.p.cfg.CatalogueKeys = "k1;k2";
  h.p.cfg.CheckForUpdates = false;
  // Lies above 2147483647, the signed 32-bit maximum, so a narrower type on the way out or back
  // would not return it.
  h.p.cfg.LastUpdateCheck = 4102444800;  // 2100-01-01: more than 32 bits
  SaveConfig(h.p.ports, h.p.app, h.p.cfg);
  Settings back;
  LoadConfig(h.p.ports, h.p.app, back);
  EXPECT_EQ(back.CatalogueUrl, "http://127.0.0.1:8123/catalogue.json");
  EXPECT_EQ(back.CatalogueKeys, "k1;k2");
  EXPECT_FALSE(back.CheckForUpdates);
  EXPECT_EQ(back.LastUpdateCheck, 4102444800);

  // Text now stands where a number belongs. `back` still holds the old time, so the 0 shows that
  // loading overwrote it; 0 means never checked, which makes a check due.
  h.files.Put(path, "[CONFIG]\r\nLastUpdateCheck=soon\r\n");
  LoadConfig(h.p.ports, h.p.app, back);
  EXPECT_EQ(back.LastUpdateCheck, 0);
}

// Serves addresses from memory, as the download thread would fill the file,
// and reports each end when the test lets the window's messages run.
class FakeFetcher : public GalleryFetcher {
 public:
  explicit FakeFetcher(test::FakeFiles& files) : files_(files) {}
  // Writes the file at once but only queues the end, so the gallery is not called back from inside
  // its own Start call. An unknown address still returns true: its failure arrives later as an end
  // with ok false.
  bool Start(int ticket, const std::string& url, const std::string& filePath, std::uint64_t maxBytes) override {
    started.push_back(url);
    bool ok = false;
    auto it = served.find(url);
    if (it != served.end() && !hang) {
      ok = true;
      // Cuts at maxBytes, as a bounded download does, so an oversized package reaches the size
      // check shortened instead of whole.
      files_.Put(filePath, it->second.substr(0, maxBytes));
    }
    if (!hang) ends.push_back({ticket, ok});
    return true;
  }
  void Cancel(int ticket) override { cancelled.push_back(ticket); }
  // Delivers the ends reported so far.
  void Pump(Gallery& g) {
    // FetchEnded may start the next download, which adds to `ends`. The front is therefore copied
    // and erased before the call, and the loop tests again each time, so follow-up downloads are
    // delivered in the same pump.
    while (!ends.empty()) {
      auto e = ends.front();
      ends.erase(ends.begin());
      g.FetchEnded(e.first, e.second);
    }
  }
  std::map<std::string, std::string> served;
  std::vector<std::string> started;
  std::vector<std::pair<int, bool>> ends;
  std::vector<int> cancelled;
  bool hang = false;  // a download that never ends by itself

 private:
  test::FakeFiles& files_;
};

constexpr char kUrl[] = "http://127.0.0.1:8123/catalogue.json";

// Holds a gallery wired to the fake host, with a key pair of its own for signing catalogues. The
// gallery works through pointers to the host and the fetcher, so both are declared before it and
// outlive it; the fetcher in turn follows the host whose files it uses.
struct GalleryFixture : ::testing::Test {
  FakeHost h;
  FakeFetcher fetcher{h.files};
  std::string privateKey, publicKey, keyText;
  std::unique_ptr<Gallery> gallery;
  int changes = 0;

  // Also called by hand for each case of the failure test, so it has to put back the settings a
  // case changes and build a new gallery. It does not empty the fake disk.
  void SetUp() override {
    ASSERT_TRUE(h.crypto.NewKeyP256(privateKey, publicKey));
    keyText = h.crypto.ToBase64(publicKey);
    h.p.cfg.CatalogueUrl = kUrl;
    // The key the served catalogues are signed with. Without it the gallery falls back to
    // projectKey below, which signs nothing here.
    h.p.cfg.CatalogueKeys = keyText;
    h.files.MakeFolder("C:\\TEMP");
    h.files.MakeFolder("C:\\APP\\Themes");
    h.widgets.Add("C:\\APP\\Res\\Dll\\clock.dll");
    Gallery::Deps d;
    d.ports = &h.p.ports;
    d.app = &h.p.app;
    d.cfg = &h.p.cfg;
    d.lists = &h.p.lists;
    d.photos = &h.p.photos;
    d.fetcher = &fetcher;
    // Lies outside the application folder and is not created here: the gallery makes it for a
    // download and removes it afterwards.
    d.downloadFolder = "C:\\TEMP\\Lumifold\\";
    d.projectKey = "AAAA";
    d.hostVersion = "1.2.511";
    d.changed = [this] { ++changes; };
    gallery = std::make_unique<Gallery>(d);
  }

  std::string WidgetPackage(int version, const std::string& dll = "clock-bytes") {
    std::string bytes;
    // Paths inside the package are relative to the application folder, so plugins/Clock ends up
    // below C:\APP. The DLL's text can differ by test, to show which version is on the disk.
    EXPECT_TRUE(h.zip.Make({{"plugins/Clock/FRIMLET.ini", "[Info]\r\nName=Clock\r\nAuthor=Lumifold\r\nVersion=" +
                                                              std::to_string(version) + "\r\ndllName=clock.dll\r\n"},
                            {"Res/Dll/clock.dll", dll}},
                           6, bytes));
    return bytes;
  }
  // An entry for `bytes` served at `url`.
  CatalogueEntry Offer(const std::string& name, std::int32_t version, const std::string& url, const std::string& bytes,
                       EntryKind kind = EntryKind::Widget) {
    CatalogueEntry e;
    e.id = "sample." + LowerAscii(name);
    e.kind = kind;
    e.name = name;
    e.author = "Lumifold";
    e.version = version;
    e.package = url;
    // Size and digest describe the bytes as offered. The served copy is separate, so altering it
    // later leaves the signed values as they were.
    e.size = bytes.size();
    std::string digest;
    EXPECT_TRUE(h.crypto.Sha256(bytes, digest));
    static const char* hex = "0123456789abcdef";
    // Two lower-case hex digits for each byte, high half first: 0xA7 adds "a7". The unsigned type
    // keeps bytes from 0x80 up from giving a negative index.
    for (unsigned char c : digest) e.sha256 += std::string{hex[c >> 4], hex[c & 15]};
    e.host = "1.2.0";
    fetcher.served[url] = bytes;
    return e;
  }
  void Serve(const std::vector<CatalogueEntry>& entries, const std::string& key = "") {
    Catalogue c;
    c.made = "2026-12-18T10:00:00Z";
    c.entries = entries;
    // The signature covers these exact bytes, so the same string is signed and served. A change to
    // an entry has to be made before Serve to be part of it.
    const std::string json = CatalogueJson(c);
    std::string signature;
    ASSERT_TRUE(h.crypto.SignP256(key.empty() ? privateKey : key, publicKey, json, signature));
    fetcher.served[kUrl] = json;
    fetcher.served[std::string(kUrl) + ".sig"] = h.crypto.ToBase64(signature) + "\n";
  }
  void Open() {
    // Refresh only starts the work; pumping delivers the ends of the catalogue and its signature,
    // after which the catalogue is loaded or refused.
    gallery->Refresh();
    fetcher.Pump(*gallery);
  }
  // Every file and folder with its bytes: what "nothing changed" compares.
  std::map<std::string, std::string> Disk() const {
    std::map<std::string, std::string> disk;
    for (const std::string& p : h.files.Paths()) disk[p] = h.files.Get(p);
    return disk;
  }
};

TEST_F(GalleryFixture, BrowseThenInstallAWidget) {
  const std::string pkg = WidgetPackage(130);
  Serve({Offer("Clock", 130, "http://127.0.0.1:8123/Clock.LMFWidget", pkg)});
  Open();
  ASSERT_TRUE(gallery->Loaded()) << gallery->Status();
  // Catalogue first, then signature; no package is fetched before an install is asked for.
  EXPECT_EQ(fetcher.started, (std::vector<std::string>{kUrl, std::string(kUrl) + ".sig"}));
  ASSERT_EQ(gallery->model().Rows(), 1u);
  EXPECT_EQ(gallery->model().Cell(0, GalleryModel::kState), "Install");

  gallery->Install("sample.clock");
  EXPECT_TRUE(gallery->Busy());
  fetcher.Pump(*gallery);
  EXPECT_FALSE(gallery->Busy());
  EXPECT_EQ(gallery->Status(), "\"Clock\" 130 is installed.");
  EXPECT_EQ(h.files.Get("C:\\APP\\Res\\Dll\\clock.dll"), "clock-bytes");
  EXPECT_EQ(gallery->InstalledIni(), "C:\\APP\\plugins\\Clock\\FRIMLET.ini");
  ASSERT_EQ(h.p.lists.InstalledPluginList.size(), 1u);  // rescanned
  EXPECT_EQ(gallery->model().Cell(0, GalleryModel::kState), "Installed");
  // The download went outside the application folder and is gone, with
  // the folder it went to.
  EXPECT_FALSE(h.files.Exists("C:\\TEMP\\Lumifold"));
  EXPECT_FALSE(h.files.Exists("C:\\APP\\package"));
}

TEST_F(GalleryFixture, EveryFailureSaysWhatHappenedAndChangesNothing) {
  const std::string pkg = WidgetPackage(130);
  const std::string url = "http://127.0.0.1:8123/Clock.LMFWidget";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool install;        // the failure comes at the install, not at the catalogue
    std::string status;  // "" for the installer's own reason
  } cases[] = {
      {"no network", [&] { fetcher.served.clear(); }, false,
       "The catalogue could not be downloaded (no network, or no catalogue there)."},
      {"tampered catalogue",
       [&] {
         Serve({Offer("Clock", 130, url, pkg)});
         // Changes one bit after signing, so the signature no longer matches the bytes.
         fetcher.served[kUrl][10] ^= 1;
       },
       false, "The catalogue was refused: the catalogue is not signed by a known key."},
      {"unknown key",
       [&] {
         Serve({Offer("Clock", 130, url, pkg)});
         // The gallery reads the settings through its pointer, so this counts although the gallery
         // is already built.
         h.p.cfg.CatalogueKeys = "";  // only the project's key is known
       },
       false, "The catalogue was refused: the catalogue is not signed by a known key."},
      {"tampered package",
       [&] {
         Serve({Offer("Clock", 130, url, pkg)});
         // Flips one bit and keeps the length, so the size check passes and the digest has to
         // catch it.
         fetcher.served[url][pkg.size() / 2] ^= 1;
       },
       true,
       "\"Clock\" was not installed: http://127.0.0.1:8123/Clock.LMFWidget: its SHA-256 is not the one the "
       "catalogue signed for."},
      {"shorter package",
       [&] {
         Serve({Offer("Clock", 130, url, pkg)});
         fetcher.served[url].pop_back();
       },
       true,
       "\"Clock\" was not installed: http://127.0.0.1:8123/Clock.LMFWidget: " + std::to_string(pkg.size() - 1) +
           " bytes, where the catalogue says " + std::to_string(pkg.size()) + "."},
      {"longer package",
       [&] {
         Serve({Offer("Clock", 130, url, pkg)});
         fetcher.served[url] += "xx";  // cut at size + 1 by the download itself
       },
       true,
       "\"Clock\" was not installed: http://127.0.0.1:8123/Clock.LMFWidget: " + std::to_string(pkg.size() + 1) +
           " bytes, where the catalogue says " + std::to_string(pkg.size()) + "."},
      {"package the installer refuses",
       [&] {
         std::string bad;
         // Size and digest are computed from this very package, so it passes both and the
         // installer itself has to refuse it.
         ASSERT_TRUE(h.zip.Make({{"plugins/Clock/FRIMLET.ini", "x"}, {"install.journal~", "x"}}, 6, bad));
         Serve({Offer("Clock", 130, url, bad)});
       },
       true, ""},
      {"host too old",
       [&] {
         CatalogueEntry e = Offer("Clock", 130, url, pkg);
         e.host = "9.0";
         Serve({e});
       },
       true, "\"Clock\" needs Lumifold 9.0 or newer; this is 1.2.511."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest has already run SetUp once for this test; the call here gives each case new keys and a
    // new gallery on the same fake disk.
    SetUp();
    fetcher.served.clear();
    fetcher.started.clear();
    c.arrange();
    // Taken before the catalogue is fetched, so leftovers of that download would show as well as
    // those of the install.
    const auto before = Disk();
    Open();
    if (c.install) {
      ASSERT_TRUE(gallery->Loaded()) << gallery->Status();
      gallery->Install("sample.clock");
      fetcher.Pump(*gallery);
    } else {
      EXPECT_FALSE(gallery->Loaded());
    }
    EXPECT_FALSE(gallery->Busy());
    // Where the installer words the reason, only the beginning is compared: rfind with position 0
    // looks for the prefix at the start and nowhere else.
    if (!c.status.empty())
      EXPECT_EQ(gallery->Status(), c.status);
    else
      EXPECT_EQ(gallery->Status().rfind("\"Clock\" was not installed: the package was refused: ", 0), 0u)
          << gallery->Status();
    EXPECT_EQ(Disk(), before);
    EXPECT_TRUE(h.p.lists.InstalledPluginList.empty());
  }
}

TEST_F(GalleryFixture, CancelLeavesNothingAndTheLateEndIsIgnored) {
  const std::string url = "http://127.0.0.1:8123/Clock.LMFWidget";
  Serve({Offer("Clock", 130, url, WidgetPackage(130))});
  Open();
  const auto before = Disk();
  // Set only now, so that the catalogue itself could still be loaded.
  fetcher.hang = true;
  gallery->Install("sample.clock");
  ASSERT_TRUE(gallery->Busy());
  // Half of it has come when the user cancels.
  const std::string partial = "C:\\TEMP\\Lumifold\\sample_clock.download~";
  h.files.Put(partial, fetcher.served[url].substr(0, 100));
  gallery->Cancel();
  EXPECT_EQ(fetcher.cancelled.size(), 1u);
  EXPECT_FALSE(gallery->Busy());
  EXPECT_EQ(gallery->Status(), "Cancelled; nothing was installed.");
  // The download stops, removes its file and still reports its end (a
  // success, even); the gallery's folder goes with it.
  h.files.Remove(partial);
  // A success reported after Cancel must neither start the install nor replace the status.
  gallery->FetchEnded(2, true);
  EXPECT_EQ(Disk(), before);
  EXPECT_EQ(gallery->Status(), "Cancelled; nothing was installed.");
}

TEST_F(GalleryFixture, UpdateStopsOnlyThatWidgetsPhotosAndStartsThemAgainInPlace) {
  // Clock 120 installed, two photos of it around a photo of another widget.
  h.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\nVersion=120\r\ndllName=clock.dll\r\n");
  h.widgets.Add("C:\\APP\\Res\\Dll\\notes.dll");
  h.files.Put("C:\\APP\\plugins\\Notes\\FRIMLET.ini", "[Info]\r\nName=Notes\r\nVersion=1\r\ndllName=notes.dll\r\n");
  RescanInstalledPlugins(h.files, h.p.app, h.p.lists);
  ASSERT_EQ(h.p.lists.VisiblePluginList.size(), 2u);
  // Copies, because the visible list points into the installed list, whose records a rescan
  // replaces.
  const WidgetDescription clock = *h.p.lists.VisiblePluginList[0];
  const WidgetDescription notes = *h.p.lists.VisiblePluginList[1];
  // Clock takes places 0 and 2 with Notes between them; these indexes come back in the calls
  // expected below.
  h.p.photos.Add(clock, 10, 20);
  h.p.photos.Add(notes, 30, 40);
  h.p.photos.Add(clock, 50, 60);
  const std::string themePath = "C:\\APP\\Themes\\" + h.p.cfg.curThemeName;
  // What the photos wrote into their sections must come through byte for byte.
  h.files.Put(themePath, h.files.Get(themePath) + "[frimlet-0]\r\nLeft=10\r\nTop=20\r\nFace=Roman\r\n");
  const std::string theme = h.files.Get(themePath);
  const std::string clockIni = h.p.photos.List()[0]->IniPath;

  Serve({Offer("Clock", 130, "http://127.0.0.1:8123/Clock.LMFWidget", WidgetPackage(130, "clock-130"))});
  Open();
  ASSERT_EQ(gallery->model().Cell(0, GalleryModel::kState), "Update");
  h.widgets.calls.clear();
  gallery->Install("sample.clock");
  fetcher.Pump(*gallery);
  EXPECT_EQ(gallery->Status(), "\"Clock\" 130 is installed.");
  EXPECT_EQ(h.files.Get("C:\\APP\\Res\\Dll\\clock.dll"), "clock-130");

  // Each call becomes a line of DLL, export number and argument; for InitPlugin the argument is
  // the photo's index and whether it is new. A call to the other widget would add a "notes" line
  // and fail the comparison.
  std::vector<std::string> calls;
  for (const auto& c : h.widgets.calls)
    calls.push_back(std::string(c.dll.find("clock") != std::string::npos ? "clock" : "notes") + " " +
                    std::to_string(static_cast<int>(c.e)) + " " +
                    (c.e == Export::InitPlugin ? std::to_string(c.init.index) + (c.init.isNew ? " new" : " old")
                                               : std::to_string(c.arg)));
  const std::string exitCode = std::to_string(static_cast<int>(Export::ExitPlugin));
  const std::string initCode = std::to_string(static_cast<int>(Export::InitPlugin));
  // Both photos stop before either starts, since Windows does not let a loaded DLL be overwritten.
  // They return as old photos with indexes 0 and 2, so their places in the list are kept.
  EXPECT_EQ(calls, (std::vector<std::string>{"clock " + exitCode + " 0", "clock " + exitCode + " 0",
                                             "clock " + initCode + " 0 old", "clock " + initCode + " 2 old"}));
  EXPECT_EQ(h.p.photos.Count(), 3u);
  EXPECT_EQ(h.p.photos.List()[0]->Version, 130);
  EXPECT_EQ(h.p.photos.List()[0]->IniPath, clockIni);  // as the theme names it
  // Started as a theme's photos start, at the place the photo keeps itself.
  for (const auto& init : h.widgets.CallsOf(Export::InitPlugin)) {
    // Not the 10, 20 and 50, 60 the photos were added with: a restart passes the same starting
    // values to both.
    EXPECT_EQ(init.init.left, 200);
    EXPECT_EQ(init.init.top, 200);
  }
  EXPECT_EQ(h.p.photos.List()[1]->Name, "Notes");
  EXPECT_TRUE(h.p.photos.List()[1]->DllHandle);
  EXPECT_EQ(h.files.Get(themePath), theme);
  EXPECT_EQ(gallery->model().Cell(0, GalleryModel::kState), "Installed");
}

TEST_F(GalleryFixture, AThemeEntryInstallsTheThemeAndItsWidgetsAndRestartsTheirPhotos) {
  // Clock 120 runs; Notes runs beside it and the theme does not bring it.
  h.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\nVersion=120\r\ndllName=clock.dll\r\n");
  h.widgets.Add("C:\\APP\\Res\\Dll\\notes.dll");
  h.files.Put("C:\\APP\\plugins\\Notes\\FRIMLET.ini", "[Info]\r\nName=Notes\r\nVersion=1\r\ndllName=notes.dll\r\n");
  RescanInstalledPlugins(h.files, h.p.app, h.p.lists);
  h.p.photos.Add(*h.p.lists.VisiblePluginList[0], 10, 20);
  h.p.photos.Add(*h.p.lists.VisiblePluginList[1], 30, 40);
  const std::string themePath = "C:\\APP\\Themes\\" + h.p.cfg.curThemeName;
  const std::string theme = h.files.Get(themePath);

  std::string pkg;
  // The theme's package names the widget's files in other letter case.
  ASSERT_TRUE(h.zip.Make({{"Themes/Garden.lmfTheme", "[Info]\r\nVersion=2\r\n"},
                          {"plugins/clock/FRIMLET.ini", "[Info]\r\nName=Clock\r\nVersion=130\r\ndllName=clock.dll\r\n"},
                          {"Res/Dll/CLOCK.dll", "clock-130"}},
                         6, pkg));
  Serve({Offer("Garden", 2, "http://127.0.0.1:8123/Garden.LMFThemePkg", pkg, EntryKind::Theme)});
  Open();
  // The theme's own name decides the state; that its package also brings a newer Clock does not
  // make it an update.
  ASSERT_EQ(gallery->model().Cell(0, GalleryModel::kState), "Install");
  h.widgets.calls.clear();
  gallery->Install("sample.garden");
  fetcher.Pump(*gallery);
  EXPECT_EQ(gallery->Status(), "\"Garden\" 2 is installed.");
  EXPECT_EQ(gallery->InstalledTheme(), "Garden.lmfTheme");
  // CLOCK.dll from the package replaced the existing clock.dll instead of standing beside it.
  EXPECT_EQ(h.files.Get("C:\\APP\\Res\\Dll\\clock.dll"), "clock-130");
  EXPECT_EQ(h.p.lists.InstalledPluginList.size(), 2u);
  EXPECT_EQ(gallery->model().Cell(0, GalleryModel::kState), "Installed");

  // Only the clock's photo stopped and started again, with the new version
  // and in its place; the theme file is as it was.
  std::vector<std::pair<std::string, Export>> calls;
  for (const auto& c : h.widgets.calls)
    if (c.e == Export::ExitPlugin || c.e == Export::InitPlugin) calls.push_back({c.dll, c.e});
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, Export>>{{"c:\\app\\res\\dll\\clock.dll", Export::ExitPlugin},
                                                                {"c:\\app\\res\\dll\\clock.dll", Export::InitPlugin}}));
  ASSERT_EQ(h.p.photos.Count(), 2u);
  EXPECT_EQ(h.p.photos.List()[0]->Version, 130);
  EXPECT_TRUE(h.p.photos.List()[0]->DllHandle);
  EXPECT_EQ(h.p.photos.List()[1]->Name, "Notes");
  // Installing a theme does not write to the theme file in use, even though one of its photos was
  // restarted.
  EXPECT_EQ(h.files.Get(themePath), theme);
}

}  // namespace
}  // namespace lmf
