// Safe start: the records a start and a crash leave, the photo they name,
// leaving it out and asking about it; and the faults counted per photo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/theme_fixture.h"
#include "themes/theme.h"
#include "widgets/running_photos.h"
#include "widgets/plugin_calls.h"
#include "widgets/safe_start.h"

namespace lmf {
namespace {

using test::kTheme;

// Checks how a start leaves out the photo that brought down an earlier one. StartThemeAtStartUp
// reads the start and crash records, starts the other photos and returns the one it held back,
// which AskAboutLeftOutPhoto then offers to remove from the theme. PhotoNamedBy and
// DiedTwiceInARow, the two decisions on a crash record, are also tested alone. The fixture loads a
// theme of Clock, Bad and Other, with Bad at index 1 as the suspect; a test must put its records
// in place before it starts the theme. The last tests cover the notes around widget calls and the
// fault count per photo.
constexpr char kStartRecord[] = "C:\\APP\\start-record.ini";
constexpr char kCrashRecord[] = "C:\\APP\\crash-record.ini";
// Begins with a space because the photo's name is put in front of it.
constexpr char kQuestion[] = " stopped Lumifold while starting and was not started this time. Remove it from the theme?";

// Keeps what the last Arm was given and the lines of each CallStarts. depth goes up when a call
// starts and down when it ends, so 0 afterwards means that starts and ends balance.
class RecordingCrashNotes : public CrashNotes {
 public:
  void Arm(const std::string& p, const std::string& l) override {
    path = p;
    lines = l;
  }
  void CallStarts(const std::string& l) override {
    calls.push_back(l);
    ++depth;
  }
  void CallEnded() override { --depth; }
  std::string path, lines;
  std::vector<std::string> calls;
  int depth = 0;
};

// Two separate counters, so that a change of tips can be told from a change of the list.
class RecordingView : public RunningListView {
 public:
  void RunningListChanged() override { ++lists; }
  void PhotoTipsChanged() override { ++tips; }
  int lists = 0, tips = 0;
};

class SafeStart : public test::ThemeFixture {
 protected:
  // Only loads the theme and starts nothing, which leaves a test time to put records in place or
  // hang hooks on the fakes.
  SafeStart() {
    h.p.app.AppDir = "C:\\APP\\";
    h.p.ports.crash = &crash;
    h.files.Put("C:\\APP\\config.ini", "[CONFIG]\r\n");
    Widget("Clock", "clock.dll");
    bad = &Widget("Bad", "bad.dll");
    Widget("Other", "other.dll");
    // "Mine" is an extra line in Bad's section, there to show later that the section survives a No
    // untouched.
    h.files.Put(kTheme, Header(3) + Photo(0, "Clock", "clock.dll") + Photo(1, "Bad", "bad.dll", "Mine=kept\r\n") +
                            Photo(2, "Other", "other.dll"));
    LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  }
  // The DLLs whose InitPlugin ran, in order.
  std::vector<std::string> Started() const {
    std::vector<std::string> dlls;
    // Keeps what follows the last backslash. A path without one works too: npos + 1 wraps to 0 and
    // the whole text is kept.
    for (const auto& c : h.widgets.CallsOf(Export::InitPlugin)) dlls.push_back(c.dll.substr(c.dll.rfind('\\') + 1));
    return dlls;
  }
  static std::string Record(const std::string& section, const std::string& lines) {
    return "[" + section + "]\r\n" + lines;
  }
  // The defaults describe Bad exactly as the fixture loads it. A test changes one argument to make
  // the record disagree with the theme; the Name line stays "Bad" whatever is passed.
  static std::string BadLines(const std::string& theme = "Default.lmfTheme", int index = 1,
                              const std::string& ini = "C:\\APP\\plugins\\Bad\\FRIMLET.ini") {
    return "Export=InitPlugin\r\nTheme=" + theme + "\r\nIndex=" + std::to_string(index) + "\r\nIniPath=" + ini +
           "\r\nName=Bad\r\n";
  }

  RecordingCrashNotes crash;
  test::FakeWidgetLibraries::Dll* bad = nullptr;
};

TEST_F(SafeStart, StartWithoutRecordsStartsAllWritesTheRecordPerPhotoAndRemovesIt) {
  std::vector<std::string> seen;
  // Reads the record while InitPlugin is running, which is the moment a crash would leave it
  // behind.
  h.widgets.onCall = [&](const auto& c) {
    if (c.e == Export::InitPlugin) seen.push_back(h.files.Get(kStartRecord));
  };
  EXPECT_EQ(StartThemeAtStartUp(h.p.photos), nullptr);
  EXPECT_EQ(Started(), (std::vector<std::string>{"clock.dll", "bad.dll", "other.dll"}));
  ASSERT_EQ(seen.size(), 3u);
  // The second record holds only Bad's lines, so the file is rewritten for each photo and not
  // added to.
  EXPECT_EQ(seen[1], "[Start]\r\n" + BadLines());
  EXPECT_NE(seen[2].find("Index=2\r\nIniPath=C:\\APP\\plugins\\Other\\FRIMLET.ini\r\nName=Other"), std::string::npos);
  EXPECT_FALSE(h.files.Has(kStartRecord));
  EXPECT_EQ(crash.path, kCrashRecord);
  // Just the heading, because there was no earlier crash whose time had to be carried along.
  EXPECT_EQ(crash.lines, "[Crash]\r\n");
  AskAboutLeftOutPhoto(h.p.photos, nullptr);
  EXPECT_TRUE(h.prompts.boxes.empty());
}

TEST_F(SafeStart, ARecordThatCannotBeWrittenKeepsNoPhotoFromStarting) {
  h.files.failWrites.insert("c:\\app\\start-record.ini");
  EXPECT_EQ(StartThemeAtStartUp(h.p.photos), nullptr);
  // A failed write costs only the record: the three photos start as usual, with one trace for
  // each.
  EXPECT_EQ(Started().size(), 3u);
  EXPECT_FALSE(h.files.Has(kStartRecord));
  EXPECT_EQ(h.process.traces.size(), 3u);  // each failed write is told to a debugger
}

TEST_F(SafeStart, PhotoOfTheStartRecordIsLeftOutAndYesRemovesIt) {
  // A start that runs to its end removes this file, so finding it means that the last one stopped
  // inside Bad's InitPlugin.
  h.files.Put(kStartRecord, Record("Start", BadLines()));
  const TPluginDllInfo* leftOut = StartThemeAtStartUp(h.p.photos);
  ASSERT_NE(leftOut, nullptr);
  EXPECT_EQ(leftOut->Name, "Bad");
  EXPECT_EQ(Started(), (std::vector<std::string>{"clock.dll", "other.dll"}));
  // The photo is still in the list but has no module, so it counts as not running.
  EXPECT_EQ(leftOut->DllHandle.Handle(), 0u);
  EXPECT_FALSE(h.files.Has(kStartRecord));
  EXPECT_TRUE(h.prompts.boxes.empty());  // asked only once the rest runs

  h.prompts.answer = 6;  // Yes
  // A Yes takes the photo out of the list, so leftOut must not be used after this call.
  AskAboutLeftOutPhoto(h.p.photos, leftOut);
  ASSERT_EQ(h.prompts.boxes.size(), 1u);
  const auto& box = h.prompts.boxes[0];
  EXPECT_EQ(box.text, std::string("Bad") + kQuestion);
  EXPECT_EQ(box.caption, kAppTitle);
  EXPECT_EQ(box.flags, 0x20u | 0x4u);  // question icon, Yes and No
  const IniFile theme = File();
  // The theme closes the gap: the count goes from 3 to 2, Other moves from frimlet-2 to frimlet-1,
  // and its old section must not stay behind.
  EXPECT_EQ(theme.ReadString("Info", "NumberOfFrimlet", ""), "2");
  EXPECT_EQ(theme.ReadString("frimlet-0", "Name", ""), "Clock");
  EXPECT_EQ(theme.ReadString("frimlet-1", "Name", ""), "Other");
  EXPECT_FALSE(theme.SectionExists("frimlet-2"));
  ASSERT_EQ(h.p.photos.List().size(), 2u);
  EXPECT_EQ(h.p.photos.Rows(), (std::vector<std::string>{"Clock", "Other"}));
}

TEST_F(SafeStart, NoKeepsThePhotoAndItsSectionUntouched) {
  h.files.Put(kStartRecord, Record("Start", BadLines()));
  const TPluginDllInfo* leftOut = StartThemeAtStartUp(h.p.photos);
  // Taken after the start, so the comparison below shows what the question alone did to the file.
  const std::string before = h.files.Get(kTheme);
  h.prompts.answer = 7;  // No
  AskAboutLeftOutPhoto(h.p.photos, leftOut);
  EXPECT_EQ(h.prompts.boxes.size(), 1u);
  EXPECT_EQ(h.files.Get(kTheme), before);
  EXPECT_EQ(File().ReadString("frimlet-1", "Mine", ""), "kept");
  EXPECT_EQ(h.p.photos.List().size(), 3u);
  // The next start tries it again.
  h.widgets.calls.clear();
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  // The first start already used up the record, so nothing holds Bad back now.
  EXPECT_EQ(StartThemeAtStartUp(h.p.photos), nullptr);
  EXPECT_EQ(Started(), (std::vector<std::string>{"clock.dll", "bad.dll", "other.dll"}));
}

// The module of the fault is looked at first: if it is a photo's DLL, that photo is named, whether
// or not a call was running. Otherwise the photo of the call is named, provided that theme, index
// and IniPath all fit and the record does not say InCall=0. Index 3 fits nothing here, since the
// theme has places 0 to 2.
TEST_F(SafeStart, ARecordNamesAPhotoOnlyOfTheSameThemePlaceAndWidget) {
  struct Case {
    const char* what;
    std::string lines;
    const char* named;  // nullptr: none
  } cases[] = {
      {"the photo", BadLines(), "Bad"},
      {"names as the file system compares them", BadLines("DEFAULT.LMFTHEME", 1, "c:\\app\\PLUGINS\\bad\\frimlet.ini"),
       "Bad"},
      {"another theme", BadLines("Other.lmfTheme"), nullptr},
      {"another widget at that place", BadLines("Default.lmfTheme", 2), nullptr},
      {"a place beyond the theme", BadLines("Default.lmfTheme", 3), nullptr},
      {"no number", "Theme=Default.lmfTheme\r\nIndex=x\r\n", nullptr},
      {"the module of the fault wins over the call", BadLines("Default.lmfTheme", 0,
                                                              "C:\\APP\\plugins\\Clock\\FRIMLET.ini") +
                                                         "Module=OTHER.DLL\r\n",
       "Other"},
      {"a module of no photo leaves the call's", BadLines() + "Module=ntdll.dll\r\n", "Bad"},
      // The host (or the system) died after the photo's calls had returned:
      // nobody is blamed, the abort included (it has no module).
      {"the host's own code after the call", BadLines() + "InCall=0\r\nModule=Lumifold.exe\r\n", nullptr},
      {"a system DLL after the call", BadLines() + "InCall=0\r\nModule=ntdll.dll\r\n", nullptr},
      {"an abort after the call", BadLines() + "InCall=0\r\nModule=\r\n", nullptr},
      {"an abort inside the call", BadLines() + "InCall=1\r\nModule=\r\n", "Bad"},
      {"a photo's DLL after its call", BadLines() + "InCall=0\r\nModule=bad.dll\r\n", "Bad"},
      {"another photo's DLL, its own thread", BadLines() + "InCall=0\r\nModule=other.dll\r\n", "Other"},
      {"nothing but a time", "Theme=Default.lmfTheme\r\nTime=5\r\n", nullptr},
      {"empty", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TPluginDllInfo* photo = PhotoNamedBy(h.p.photos, Record("Crash", c.lines));
    // "(none)" stands in for a null on both sides, as a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(photo ? photo->Name : std::string("(none)"), c.named ? c.named : "(none)");
  }
}

// Time minus Previous has to lie between 0 and 300 seconds, both ends included: 1000 - 700 = 300
// still counts, 1000 - 699 = 301 does not. A missing or unreadable time never makes two crashes.
TEST_F(SafeStart, TwoCrashesWithinFiveMinutes) {
  struct Case {
    const char* lines;
    bool twice;
  } cases[] = {
      {"Time=1000\r\nPrevious=700\r\n", true},   // 300 s apart
      {"Time=1000\r\nPrevious=699\r\n", false},  // 301 s
      {"Time=1000\r\nPrevious=1000\r\n", true},
      {"Time=1000\r\n", false},                  // the first crash
      {"Time=1000\r\nPrevious=0\r\n", false},
      {"Time=1000\r\nPrevious=1200\r\n", false},  // the clock went back
      {"Time=soon\r\nPrevious=700\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(DiedTwiceInARow(Record("Crash", c.lines)), c.twice);
  }
}

TEST_F(SafeStart, FirstCrashStartsEverythingAndIsCarriedIntoTheNextRecord) {
  // The module names Bad, but there is no Previous, so this is a first crash. Unlike a left-over
  // start record, it does not yet keep the photo out.
  h.files.Put(kCrashRecord, Record("Crash", BadLines() + "InCall=0\r\nTime=1000\r\nModule=bad.dll\r\n"));
  EXPECT_EQ(StartThemeAtStartUp(h.p.photos), nullptr);
  EXPECT_EQ(Started().size(), 3u);
  EXPECT_FALSE(h.files.Has(kCrashRecord));
  // The Time of the old record becomes the Previous of the next, which is how a second crash can
  // be measured against the first.
  EXPECT_EQ(crash.lines, "[Crash]\r\nPrevious=1000\r\n");
}

TEST_F(SafeStart, SecondCrashLeavesThePhotoOut) {
  h.files.Put(kCrashRecord,
              Record("Crash", BadLines() + "InCall=1\r\nTime=1100\r\nModule=bad.dll\r\nPrevious=1000\r\n"));
  // 1100 - 1000 = 100 seconds apart, so this is the second crash in a row and the photo it names
  // is left out.
  const TPluginDllInfo* leftOut = StartThemeAtStartUp(h.p.photos);
  ASSERT_NE(leftOut, nullptr);
  EXPECT_EQ(leftOut->Name, "Bad");
  EXPECT_EQ(Started(), (std::vector<std::string>{"clock.dll", "other.dll"}));
  EXPECT_FALSE(h.files.Has(kCrashRecord));
  EXPECT_EQ(crash.lines, "[Crash]\r\n");  // counting starts afresh
}

TEST_F(SafeStart, EveryWidgetCallIsNotedWhileItRuns) {
  // -1 would remain if the hook never saw ConfigPlugin, so that cannot pass for a depth of 0.
  int depthInCall = -1;
  h.widgets.onCall = [&](const auto& c) {
    if (c.e == Export::ConfigPlugin) depthInCall = crash.depth;
  };
  StartThemeAtStartUp(h.p.photos);
  h.p.photos.Configure(*h.p.photos.List()[2]);
  EXPECT_EQ(depthInCall, 1);
  EXPECT_EQ(crash.depth, 0);
  // Three starts, each followed by the look-up of the photo's window, then the settings.
  ASSERT_EQ(crash.calls.size(), 7u);
  // "Export=GetPluginWindow" has 22 characters; the 23rd is the line end, which rules out a longer
  // export name.
  EXPECT_EQ(crash.calls[1].substr(0, 23), "Export=GetPluginWindow\r");
  EXPECT_EQ(crash.calls[6], "Export=ConfigPlugin\r\nTheme=Default.lmfTheme\r\nIndex=2\r\nIniPath="
                            "C:\\APP\\plugins\\Other\\FRIMLET.ini\r\nName=Other\r\n");
}

// ---- Faults counted per photo -------------------------------------------

TEST_F(SafeStart, FaultsAreCountedPerPhotoAndShownAsTheLinesTips) {
  RecordingView view;
  // The view lives on this test's stack while the host belongs to the fixture and outlives it, so
  // it has to be detached again at the end.
  h.p.photos.SetView(&view);
  StartThemeAtStartUp(h.p.photos);
  h.p.photos.Changed();
  EXPECT_EQ(h.p.photos.Tips(), (std::vector<std::string>{"", "", ""}));

  bad->faults[Export::ConfigPlugin] = "Access violation at address 00001234 in module bad.dll. Write of address 0";
  TPluginDllInfo& photo = *h.p.photos.List()[1];
  EXPECT_THROW(h.p.photos.Configure(photo), WidgetFault);
  EXPECT_EQ(photo.Faults, 1);
  // The tip keeps only the kind of fault, in lower case and without address or module, followed by
  // the export it happened in.
  EXPECT_EQ(h.p.photos.Tips()[1], "1 fault since start; last: access violation in ConfigPlugin");
  // Neither the start nor Changed raised this counter, only the fault did.
  EXPECT_EQ(view.tips, 1);

  bad->faults.clear();
  bad->faults[Export::MaskPlugin] = "Division by zero at address 00001234 in module bad.dll";
  EXPECT_THROW(h.p.photos.ShowCase(photo, true), WidgetFault);
  bad->faults.clear();
  bad->faults[Export::SetPluginAppActive] = "test widget threw";
  h.p.photos.TellActive(photo);  // ignored, but counted
  // Two faults that were thrown and one that was swallowed make 3. Only the last is described, and
  // a message without an address is shown as it stands.
  EXPECT_EQ(h.p.photos.Tips(), (std::vector<std::string>{"", "3 faults since start; last: test widget threw in "
                                                              "SetPluginAppActive", ""}));
  EXPECT_EQ(view.tips, 3);
  EXPECT_EQ(h.p.photos.List()[0]->Faults, 0);

  // A copy of the photo starts with none; a fault in its start counts.
  bad->faults.clear();
  bad->faults[Export::InitPlugin] = "Stack overflow at address 0";
  // The copy goes to the end of the list. Its fault in InitPlugin is not thrown out of Add but
  // still counts, and the 3 faults of the original are not taken over.
  h.p.photos.Add(photo, 200, 200);
  EXPECT_EQ(h.p.photos.Tips().back(), "1 fault since start; last: stack overflow in InitPlugin");
  h.p.photos.SetView(nullptr);
}

TEST_F(SafeStart, TheKindThePortNamesIsTakenAsItIs) {
  StartThemeAtStartUp(h.p.photos);
  TPluginDllInfo& photo = *h.p.photos.List()[0];
  // The last field is the kind and wins over the message: the tip says "C++ exception" and not
  // "whatever it says".
  h.p.photos.NoteFault(photo, Export::ConfigPlugin, {CallResult::Fault, 0, "whatever it says", "C++ exception"});
  // A call that went well is not counted, so the tip stays at 1 fault.
  h.p.photos.NoteFault(photo, Export::ConfigPlugin, {CallResult::Ok, 0, {}, {}});
  EXPECT_EQ(PhotoFaultTip(photo), "1 fault since start; last: C++ exception in ConfigPlugin");
}

}  // namespace
}  // namespace lmf
