// Starting, adding, removing, fading, stopping and activating photos, and
// what each of them leaves in the theme file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "settings/config.h"
#include "settings/ini_file.h"
#include "settings/message_boxes.h"
#include "settings/text.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/theme_fixture.h"
#include "themes/theme.h"
#include "ui/UntWidgetBar.h"
#include "widgets/discovery.h"
#include "widgets/running_photos.h"
#include "widgets/plugin_calls.h"

namespace lmf {
namespace {

using test::FakeHost;
using test::FakeWidgetLibraries;
using Values = std::vector<std::pair<std::string, std::string>>;

// A section's keys as reading sees them: the first of a repeated key counts.
Values AsRead(const Values& values) {
  Values out;
  std::set<std::string> seen;
  for (const auto& kv : values)
    if (seen.insert(LowerAscii(kv.first)).second) out.push_back(kv);
  return out;
}

using test::kTheme;
constexpr char kThemeKey[] = "c:\\app\\themes\\default.lmftheme";

class Lifecycle : public test::ThemeFixture {
 protected:
  // A theme of `count` photos of one widget, loaded and started.
  void RunPhotos(int count) {
    Widget("Clock", "clock.dll");
    std::string text = Header(count);
    for (int i = 0; i < count; ++i) text += Photo(i, "Clock", "clock.dll");
    h.files.Put(kTheme, text);
    LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
    h.p.photos.StartAll();
  }
  // Makes the fake widgets keep their sections as real ones do: written at
  // InitPlugin and again under the new number at ChangePluginListNum. Each
  // photo writes a Tag naming the order in which it started.
  void WidgetsWriteTheirSections() {
    h.widgets.onCall = [this](const auto& c) {
      if (c.e == Export::InitPlugin) {
        tags[static_cast<std::int32_t>(c.module)] = "started-" + std::to_string(tags.size());
        WriteSection(static_cast<std::int32_t>(c.module), c.init.index);
      } else if (c.e == Export::ChangePluginListNum) {
        WriteSection(c.pluginId, c.arg);
      }
    };
  }
  void WriteSection(std::int32_t id, int index) {
    IniFile ini(h.files.Get(kTheme));
    ini.WriteString(PhotoSection(index), "Tag", tags[id]);
    h.files.Put(kTheme, ini.Text());  // the widget's own write, not counted as the host's
  }
  std::vector<std::int32_t> Levels(std::int32_t pluginId) const {
    std::vector<std::int32_t> l;
    for (const auto& c : h.widgets.CallsOf(Export::AlphaOutPlugin))
      if (c.pluginId == pluginId) l.push_back(c.arg);
    return l;
  }

  std::map<std::int32_t, std::string> tags;  // PluginID -> Tag
};

TEST_F(Lifecycle, RemovingPhotoOneOfThree) {
  RunPhotos(3);
  auto& list = h.p.photos.List();
  const std::int32_t id0 = list[0]->PluginID, id1 = list[1]->PluginID, id2 = list[2]->PluginID;
  h.files.reads.clear();
  h.files.writes.clear();

  h.p.photos.Remove(1);

  auto exits = h.widgets.CallsOf(Export::ExitPlugin);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].pluginId, id1);
  EXPECT_EQ(exits[0].arg, 1);
  EXPECT_EQ(h.widgets.frees, 1);
  // These widgets write nothing when told their new number: the host keeps
  // their sections under it.
  IniFile file = File();
  EXPECT_EQ(file.ReadString("frimlet-0", "Name", ""), "Clock");
  EXPECT_EQ(file.ReadString("frimlet-1", "Name", ""), "Clock");
  EXPECT_FALSE(file.SectionExists("frimlet-2"));
  EXPECT_EQ(file.ReadInteger("Info", "NumberOfFrimlet", -1), 2);
  EXPECT_EQ(file.ReadString("Info", "Author", ""), "Bob");
  auto told = h.widgets.CallsOf(Export::ChangePluginListNum);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(std::make_pair(told[0].pluginId, told[0].arg), std::make_pair(id0, 0));
  EXPECT_EQ(std::make_pair(told[1].pluginId, told[1].arg), std::make_pair(id2, 1));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->PluginID, id2);
  EXPECT_EQ(h.p.photos.Rows().size(), 2u);
  // One read and one write of the theme for the whole removal.
  EXPECT_EQ(h.files.reads[kThemeKey], 1);
  EXPECT_EQ(h.files.writes[kThemeKey], 1);
}

// A photo after the removed one is told its new number, but its widget may
// not write its section there. The host writes the section as it stood under
// the new number, so the photo comes back at the next start; a widget that
// writes keeps what it wrote.
TEST_F(Lifecycle, APhotoThatDoesNotWriteItsSectionAgainKeepsIt) {
  enum class Odd { NoExport, Faults, WritesNothing, FolderVanished };
  struct Case {
    const char* name;
    Odd odd;
  } const cases[] = {
      {"without ChangePluginListNum", Odd::NoExport},
      {"faulting in ChangePluginListNum", Odd::Faults},
      {"writing nothing", Odd::WritesNothing},
      {"running while its FRIMLET.ini is gone", Odd::FolderVanished},
  };
  const std::string oddIni = "C:\\APP\\plugins\\Odd\\FRIMLET.ini";
  const std::string extra = "FormState=1/200/0/0/0/1/30|40|128|128/\r\nColour=red\r\n";
  const Values kClockSection = {
      {"WidgetIniPath", "plugins\\Clock\\FRIMLET.ini"}, {"Name", "Clock"}, {"dllName", "clock.dll"}, {"Tag", "own"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Widget("Clock", "clock.dll");
    auto& odd = Widget("Odd", "odd.dll");
    odd = {};
    if (c.odd == Odd::NoExport) odd.missing.insert(Export::ChangePluginListNum);
    if (c.odd == Odd::Faults) odd.faults[Export::ChangePluginListNum] = "Access violation in odd.dll";
    // Clock writes its section at every start and renumbering, Odd never does.
    h.widgets.onCall = [&](const auto& call) {
      if (call.dll.find("odd.dll") != std::string::npos) return;
      const int index = call.e == Export::InitPlugin ? call.init.index : call.arg;
      if (call.e != Export::InitPlugin && call.e != Export::ChangePluginListNum) return;
      IniFile ini(h.files.Get(kTheme));
      for (const auto& [key, value] : kClockSection) ini.WriteString(PhotoSection(index), key, value);
      h.files.Put(kTheme, ini.Text());
    };
    h.files.Put(kTheme, Header(3) + Photo(0, "Clock", "clock.dll") + Photo(1, "Odd", "odd.dll", extra) +
                            Photo(2, "Clock", "clock.dll"));
    const Values oddValues = File().SectionValues("frimlet-1");
    LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
    h.p.photos.StartAll();
    ASSERT_EQ(h.p.photos.List().size(), 3u);
    if (c.odd == Odd::FolderVanished) h.files.Remove(oddIni);

    bool faulted = false;
    try {
      h.p.photos.Remove(0);
    } catch (const WidgetFault&) {
      faulted = true;
    }
    EXPECT_EQ(faulted, c.odd == Odd::Faults);
    IniFile file = File();
    EXPECT_EQ(file.SectionValues("frimlet-0"), oddValues);
    EXPECT_EQ(file.ReadString("frimlet-0", "FormState", ""), "1/200/0/0/0/1/30|40|128|128/");
    EXPECT_EQ(file.SectionValues("frimlet-1"), kClockSection);
    EXPECT_FALSE(file.SectionExists("frimlet-2"));

    // After a restart (with its folder back) the photo starts in its place.
    h.p.photos.StopAll();
    if (c.odd == Odd::FolderVanished) h.files.Put(oddIni, "[Info]\r\nName=Odd\r\ndllName=odd.dll");
    h.widgets.calls.clear();
    LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
    h.p.photos.StartAll();
    auto inits = h.widgets.CallsOf(Export::InitPlugin);
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_NE(inits[0].dll.find("odd.dll"), std::string::npos);
    EXPECT_EQ(inits[0].init.index, 0);
    EXPECT_FALSE(inits[0].init.isNew);
    h.p.photos.StopAll();
    h.widgets.onCall = nullptr;
  }
  EXPECT_TRUE(Boxes().empty());
}

// What a widget writes when told its new number is its state from then on:
// the host's copy of the old section never goes over it (a moved photo would
// jump back to its old place).
TEST_F(Lifecycle, WhatAWidgetWritesUnderItsNewNumberStays) {
  Widget("Clock", "clock.dll");
  h.files.Put(kTheme, Header(2) + Photo(0, "Clock", "clock.dll") +
                          Photo(1, "Clock", "clock.dll", "FormState=1/255/0/0/0/1/10|20|128|128/\r\n"));
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  h.p.photos.StartAll();
  h.widgets.onCall = [&](const auto& call) {
    if (call.e != Export::ChangePluginListNum) return;
    IniFile ini(h.files.Get(kTheme));
    ini.WriteString(PhotoSection(call.arg), "FormState", "1/255/0/0/0/1/300|400|128|128/");
    h.files.Put(kTheme, ini.Text());
  };
  h.p.photos.Remove(0);
  EXPECT_EQ(File().ReadString("frimlet-0", "FormState", ""), "1/255/0/0/0/1/300|400|128|128/");
  EXPECT_FALSE(File().SectionExists("frimlet-1"));
}

// A hand-edited file with a photo section twice: only the first copy is ever
// read, and a removal leaves no later copy behind to lend its keys to the
// photo that takes that number.
TEST_F(Lifecycle, ARemovalLeavesNoSecondCopyOfAPhotoSection) {
  Widget("Clock", "clock.dll");
  h.files.Put(kTheme, Header(3) + Photo(0, "Clock", "clock.dll") + Photo(1, "Clock", "clock.dll", "Own=one\r\n") +
                          Photo(2, "Clock", "clock.dll", "Own=two\r\n") +
                          "[frimlet-1]\r\nOwn=stale\r\nStale=1\r\n\r\n[frimlet-2]\r\nStale=2\r\n\r\n");
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  h.p.photos.StartAll();
  h.p.photos.Remove(0);
  IniFile file = File();
  EXPECT_EQ(file.ReadString("frimlet-0", "Own", ""), "one");
  EXPECT_EQ(file.ReadString("frimlet-1", "Own", ""), "two");
  EXPECT_FALSE(file.ValueExists("frimlet-1", "Stale"));
  EXPECT_FALSE(file.SectionExists("frimlet-2"));
  const std::vector<std::string> names = file.SectionNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "frimlet-1"), 1);
}

TEST_F(Lifecycle, RemovalWithAStaleIndexTouchesNothing) {
  RunPhotos(2);
  h.files.reads.clear();
  h.files.writes.clear();
  const size_t calls = h.widgets.calls.size();
  for (int index : {-1, 2, 100}) h.p.photos.Remove(index);
  EXPECT_EQ(h.p.photos.List().size(), 2u);
  EXPECT_EQ(h.widgets.calls.size(), calls);
  EXPECT_EQ(h.widgets.frees, 0);
  EXPECT_TRUE(h.files.reads.empty());
  EXPECT_TRUE(h.files.writes.empty());
}

TEST_F(Lifecycle, RemovalGoesOnWhenTheThemeCannotBeWritten) {
  RunPhotos(2);
  h.files.failWrites.insert(kThemeKey);
  h.p.photos.Remove(0);
  EXPECT_EQ(h.p.photos.List().size(), 1u);
  EXPECT_EQ(h.widgets.frees, 1);
  EXPECT_TRUE(h.widgets.CallsOf(Export::ChangePluginListNum).empty());
  EXPECT_TRUE(Boxes().empty());
}

// Photos that do not run cannot write their sections again, so the host
// carries them over; removing the running photos one by one must keep every
// key of theirs under their new number at every step.
TEST_F(Lifecycle, SectionsOfPhotosThatDoNotRunSurviveEveryRemoval) {
  WidgetsWriteTheirSections();
  Widget("Clock", "clock.dll");
  Widget("Broken", "broken.dll").loadFails = true;
  h.files.Put("C:\\APP\\plugins\\Gone\\FRIMLET.ini", "[Info]\r\nName=Gone\r\n");  // its DLL is missing
  const std::string gone = "FormState=1/255/0/0/0/1/10|20|128|128/\r\nOwn=kept\r\nown=second\r\nNotes=a|b\r\n";
  const std::string broken = "FormState=1/200/0/0/0/1/30|40|128|128/\r\nColour=red\r\n";
  h.files.Put(kTheme, Header(5) + Photo(0, "Clock", "clock.dll") + Photo(1, "Gone", "gone.dll", gone) +
                          Photo(2, "Clock", "clock.dll") + Photo(3, "Broken", "broken.dll", broken) +
                          Photo(4, "Clock", "clock.dll"));
  const Values goneValues = File().SectionValues("frimlet-1");
  const Values brokenValues = File().SectionValues("frimlet-3");
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  h.p.photos.StartAll();
  ASSERT_EQ(Boxes(), std::vector<std::string>{"Load plugin failed \"Broken\" "});
  auto& list = h.p.photos.List();
  const TPluginDllInfo* gonePhoto = list[1].get();
  const TPluginDllInfo* brokenPhoto = list[3].get();

  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    IniFile file = File();
    EXPECT_EQ(file.ReadInteger("Info", "NumberOfFrimlet", -1), static_cast<int>(list.size()));
    EXPECT_FALSE(file.SectionExists(PhotoSection(static_cast<int>(list.size()))));
    for (size_t k = 0; k < list.size(); ++k) {
      const std::string section = PhotoSection(static_cast<int>(k));
      if (list[k].get() == gonePhoto) {
        EXPECT_EQ(AsRead(file.SectionValues(section)), AsRead(goneValues));
        EXPECT_EQ(file.ReadString(section, "own", ""), "kept");
      } else if (list[k].get() == brokenPhoto) {
        EXPECT_EQ(file.SectionValues(section), brokenValues);
      } else {
        EXPECT_EQ(file.ReadString(section, "Tag", ""), tags[list[k]->PluginID]) << section;
      }
    }
  };
  check("started");
  h.p.photos.Remove(0);  // Gone, Clock, Broken, Clock
  check("first running photo removed");
  h.p.photos.Remove(1);  // Gone, Broken, Clock
  check("second running photo removed");
  h.p.photos.Remove(2);  // Gone, Broken
  check("last running photo removed");
  h.p.photos.Remove(0);  // Broken
  check("a photo that does not run removed");
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(File().SectionValues("frimlet-0"), brokenValues);
}

TEST_F(Lifecycle, AddingTheSameWidgetTwice) {
  WidgetsWriteTheirSections();
  RunPhotos(1);
  ScanPlugins(h.files, h.p.app.DllDir, h.p.app.AppDir + "plugins\\", h.p.lists);
  ASSERT_EQ(h.p.lists.VisiblePluginList.size(), 1u);
  h.p.photos.Add(*h.p.lists.VisiblePluginList[0], 200, 200);
  h.p.photos.Add(*h.p.lists.VisiblePluginList[0], 200, 200);
  h.p.lists.ClearInstalled();  // a rescan leaves the running copies alone

  auto inits = h.widgets.CallsOf(Export::InitPlugin);
  ASSERT_EQ(inits.size(), 3u);
  for (int k : {1, 2}) {
    EXPECT_EQ(inits[k].init.index, k);
    EXPECT_TRUE(inits[k].init.isNew);
    EXPECT_EQ(inits[k].init.left, 200);
    EXPECT_EQ(inits[k].init.iniPath, "C:\\APP\\PLUGINS\\CLOCK\\FRIMLET.INI");
  }
  EXPECT_EQ(File().ReadInteger("Info", "NumberOfFrimlet", -1), 3);
  EXPECT_EQ(File().ReadString("frimlet-2", "Tag", ""), "started-2");
  EXPECT_EQ(h.p.photos.Rows(), (std::vector<std::string>{"Clock", "Clock", "Clock"}));
  EXPECT_EQ(h.p.photos.List()[2]->Name, "Clock");
  EXPECT_TRUE(h.widgets.CallsOf(Export::ChangePluginListNum).empty());
}

TEST_F(Lifecycle, FadeOutLevelsGrowWithThePhotoCount) {
  struct Case {
    int photos;
    std::vector<std::int32_t> levels;
  } const cases[] = {
      {0, {}},
      {2, {40, 80, 120, 160, 200, 240, 280}},
      {3, {40, 80, 120, 160, 200, 240, 280}},
      {4, {50, 100, 150, 200, 250, 300}},
      {10, {98, 196, 294}},
      {30, {258}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.photos);
    h.widgets.calls.clear();
    RunPhotos(c.photos);
    h.p.photos.FadeOut();
    EXPECT_EQ(h.widgets.CallsOf(Export::AlphaOutPlugin).size(), c.levels.size() * c.photos);
    for (const auto& rec : h.p.photos.List()) EXPECT_EQ(Levels(rec->PluginID), c.levels);
    h.p.photos.StopAll();
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Lifecycle, AFaultWhileFadingIsReportedAndTheOthersGoOn) {
  Widget("Bad", "bad.dll").faults[Export::AlphaOutPlugin] = "Access violation in bad.dll";
  Widget("Clock", "clock.dll");
  h.files.Put(kTheme, Header(2) + Photo(0, "Bad", "bad.dll") + Photo(1, "Clock", "clock.dll"));
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  h.p.photos.StartAll();
  h.p.photos.FadeOut();
  EXPECT_EQ(Boxes(), std::vector<std::string>(7, "erro exit"));
  EXPECT_EQ(h.prompts.boxes[0].caption, kAppTitle);
  EXPECT_EQ(h.prompts.boxes[0].flags, win::kMbOk);
  EXPECT_EQ(Levels(h.p.photos.List()[1]->PluginID).size(), 7u);
}

// Freeing a library can fault in the DLL's own clean-up.
class FaultingFree : public FakeWidgetLibraries {
 public:
  CallResult Free(ModuleHandle module) override {
    FakeWidgetLibraries::Free(module);
    if (module == faulty) return {CallResult::Fault, 0, "Access violation in DllMain"};
    return {};
  }
  ModuleHandle faulty = 0;
};

TEST_F(Lifecycle, StopEndsEveryPhotoAndReportsAFaultPerPhoto) {
  FaultingFree widgets;
  widgets.files = &h.files;
  h.p.ports.widgets = &widgets;
  widgets.Add("C:\\APP\\Res\\Dll\\clock.dll");
  h.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "[Info]\r\n");
  h.files.Put(kTheme, Header(4) + Photo(0, "Clock", "clock.dll") + Photo(1, "Gone", "gone.dll") +
                          Photo(2, "Clock", "clock.dll") + Photo(3, "Clock", "clock.dll"));
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  h.p.photos.StartAll();
  widgets.faulty = h.p.photos.List()[0]->DllHandle.Handle();

  h.p.photos.StopAll();
  auto exits = widgets.CallsOf(Export::ExitPlugin);
  ASSERT_EQ(exits.size(), 3u);
  for (const auto& c : exits) EXPECT_EQ(c.arg, 0);
  EXPECT_EQ(widgets.frees, 3);
  EXPECT_TRUE(widgets.loaded.empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"erro exit"});
  EXPECT_TRUE(h.p.photos.List().empty());
  EXPECT_TRUE(h.p.photos.Rows().empty());
}

// A free that faults has still dropped the photo's hold on the DLL; freeing
// again would drop the hold of the other photo of the same DLL.
TEST_F(Lifecycle, RemovalFreesAFaultingLibraryOnlyOnce) {
  FaultingFree widgets;
  widgets.files = &h.files;
  h.p.ports.widgets = &widgets;
  widgets.Add("C:\\APP\\Res\\Dll\\clock.dll");
  h.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "[Info]\r\n");
  h.files.Put(kTheme, Header(2) + Photo(0, "Clock", "clock.dll") + Photo(1, "Clock", "clock.dll"));
  LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
  h.p.photos.StartAll();
  widgets.faulty = h.p.photos.List()[0]->DllHandle.Handle();
  const ModuleHandle other = h.p.photos.List()[1]->DllHandle.Handle();
  h.p.photos.Remove(0);
  EXPECT_EQ(widgets.frees, 1);
  ASSERT_EQ(h.p.photos.List().size(), 1u);
  EXPECT_EQ(h.p.photos.List()[0]->DllHandle.Handle(), other);
  EXPECT_EQ(widgets.loaded.count(other), 1u);
  EXPECT_EQ(File().ReadInteger("Info", "NumberOfFrimlet", -1), 1);
  EXPECT_TRUE(Boxes().empty());
  h.p.photos.List().clear();  // the photo left lets go of its DLL while this test's libraries last
}

// The "Start plugin failed2" box of a widget without ExitPlugin processes
// messages; close requests handled there must not leave the host working on
// a photo that is gone.
TEST_F(Lifecycle, CloseRequestsHandledWhileAStopShowsABox) {
  struct Case {
    const char* name;
    bool stopAll;        // StopAllPlugins, else RemovePlugin(0)
    std::uintptr_t ask;  // the close request handled at the first box
    size_t left;         // photos listed afterwards
  } const cases[] = {
      {"the photo being removed asks again", false, 100, 2},
      {"another photo asks during a removal", false, 102, 1},
      {"a photo asks while all stop", true, 101, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.prompts.boxes.clear();
    RunPhotos(3);
    h.widgets.dlls["c:\\app\\res\\dll\\clock.dll"].missing = {Export::ExitPlugin};
    const int freesBefore = h.widgets.frees;
    bool asked = false;
    h.prompts.onBox = [&](const test::FakePrompts::Box&) {
      if (!asked) {
        asked = true;
        ClosePhoto(h.p.photos, c.ask);
      }
    };
    if (c.stopAll)
      h.p.photos.StopAll();
    else
      h.p.photos.Remove(0);
    h.prompts.onBox = nullptr;
    h.widgets.dlls["c:\\app\\res\\dll\\clock.dll"].missing.clear();
    EXPECT_EQ(h.p.photos.List().size(), c.left);
    EXPECT_EQ(h.widgets.frees - freesBefore, static_cast<int>(3 - c.left));  // each library freed once
    EXPECT_EQ(File().ReadInteger("Info", "NumberOfFrimlet", -1), c.stopAll ? 2 : static_cast<int>(c.left));
    h.p.photos.StopAll();
    EXPECT_TRUE(h.widgets.loaded.empty());
  }
}

// The "Init plugin failed" box shown while the photos start processes
// messages; a close request handled there removes a photo under the loop.
// Every photo still listed afterwards is started once, at its position then.
TEST_F(Lifecycle, CloseRequestsHandledWhileAStartShowsABox) {
  struct Case {
    const char* name;
    int failing;                    // the photo whose start shows the box
    std::uintptr_t ask;             // the close request handled there
    std::vector<std::string> inits; // dll and Index of each InitPlugin
  } const cases[] = {
      {"the failing photo asks to go", 0, 100, {"bad 0", "clock 0", "clock 1"}},
      {"a later photo asks to go", 0, 102, {"bad 0", "clock 1"}},
      {"the last photo asks to go at the box of the one before", 1, 102, {"clock 0", "bad 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.prompts.boxes.clear();
    h.widgets.calls.clear();
    Widget("Clock", "clock.dll");
    Widget("Bad", "bad.dll").results[Export::InitPlugin] = -1;
    std::string text = Header(3);
    for (int i = 0; i < 3; ++i)
      text += i == c.failing ? Photo(i, "Bad", "bad.dll") : Photo(i, "Clock", "clock.dll");
    h.files.Put(kTheme, text);
    LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
    bool asked = false;
    h.prompts.onBox = [&](const test::FakePrompts::Box&) {
      if (!asked) {
        asked = true;
        ClosePhoto(h.p.photos, c.ask);
      }
    };
    h.p.photos.StartAll();
    h.prompts.onBox = nullptr;
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Init plugin failed \"Bad\" "});
    std::vector<std::string> inits;
    for (const auto& call : h.widgets.CallsOf(Export::InitPlugin))
      inits.push_back(call.dll.substr(call.dll.rfind('\\') + 1, call.dll.find(".dll") - call.dll.rfind('\\') - 1) +
                      " " + std::to_string(call.init.index));
    EXPECT_EQ(inits, c.inits);
    ASSERT_EQ(h.p.photos.List().size(), 2u);
    for (const auto& rec : h.p.photos.List()) EXPECT_NE(rec->DllHandle.Handle(), 0u) << rec->Name;
    h.p.photos.StopAll();
    EXPECT_TRUE(h.widgets.loaded.empty());
  }
}

// A tray click processes messages after each photo; a photo's close request
// handled there shortens the list under the loop.
TEST_F(Lifecycle, ActivationWhileAPhotoAsksToBeRemoved) {
  struct Case {
    const char* name;
    int atProcessing;  // which processing of messages handles the request (1-based)
    int removes;       // position that asks to be removed
    std::vector<int> activated;  // start order of the photos told
  } const cases[] = {
      {"first photo leaves after its call", 1, 0, {0, 2}},
      {"a later photo leaves before its turn", 1, 1, {0, 2}},
      {"the last photo leaves before its turn", 2, 2, {0, 1}},
      {"the last photo leaves after its call", 3, 2, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.widgets.calls.clear();
    h.process.processed = 0;
    RunPhotos(3);
    std::vector<std::int32_t> ids;
    for (const auto& rec : h.p.photos.List()) ids.push_back(rec->PluginID);
    h.process.onProcessMessages = [&] {
      if (h.process.processed == c.atProcessing) ClosePhoto(h.p.photos, 100 + static_cast<std::uintptr_t>(c.removes));
    };
    h.p.photos.Activate();
    h.process.onProcessMessages = nullptr;

    std::vector<int> activated;
    for (const auto& call : h.widgets.CallsOf(Export::SetPluginAppActive))
      activated.push_back(static_cast<int>(std::find(ids.begin(), ids.end(), call.pluginId) - ids.begin()));
    EXPECT_EQ(activated, c.activated);
    EXPECT_EQ(h.p.photos.List().size(), 2u);
    EXPECT_EQ(h.process.processed, static_cast<int>(c.activated.size()));
    h.p.photos.StopAll();
  }
}

TEST_F(Lifecycle, DeactivationTellsEveryLoadedPhotoOnce) {
  RunPhotos(3);
  h.widgets.dlls["c:\\app\\res\\dll\\clock.dll"].faults[Export::SetPluginAppDeActive] = "fault";
  h.p.photos.Deactivate();
  EXPECT_EQ(h.widgets.CallsOf(Export::SetPluginAppDeActive).size(), 3u);
  EXPECT_EQ(h.process.processed, 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Lifecycle, SwitchingThemesShowsTheNewPhotosOnly) {
  RunPhotos(3);
  h.files.Put("C:\\APP\\Themes\\Small.lmfTheme", Header(1) + Photo(0, "Clock", "clock.dll"));
  h.p.themes.OpenTheme("Small.lmfTheme");
  EXPECT_EQ(h.p.photos.Rows(), std::vector<std::string>{"Clock"});
  EXPECT_EQ(h.p.cfg.curThemeName, "Small.lmfTheme");
  EXPECT_EQ(IniFile(h.files.Get("C:\\APP\\config.ini")).ReadString("CONFIG", "curThemeName", ""),
            "Small.lmfTheme");
  auto inits = h.widgets.CallsOf(Export::InitPlugin);
  ASSERT_EQ(inits.size(), 4u);
  EXPECT_EQ(inits[3].init.themeName, "Small.lmfTheme");
  EXPECT_EQ(h.widgets.loaded.size(), 1u);
}

class MainFormLifecycle : public Lifecycle {
 protected:
  MainFormLifecycle() : form(h.p) {
    h.files.Put("C:\\APP\\config.ini", "[CONFIG]\r\ncurThemeName=Default.lmfTheme\r\n");
  }
  TfrmMainLMF form;
};

TEST_F(MainFormLifecycle, StartUpLoadsTheConfiguredThemeAndStartsItsPhotos) {
  Widget("Clock", "clock.dll");
  h.files.Put("C:\\APP\\config.ini", "[CONFIG]\r\ncurThemeName=Garden.lmfTheme\r\n");
  h.files.Put("C:\\APP\\Themes\\Garden.lmfTheme",
              Header(2) + Photo(0, "Clock", "clock.dll") + Photo(1, "Clock", "clock.dll"));
  form.FormCreate(0xB0);
  auto inits = h.widgets.CallsOf(Export::InitPlugin);
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[1].init.index, 1);
  EXPECT_FALSE(inits[1].init.isNew);
  EXPECT_EQ(inits[1].init.themeName, "Garden.lmfTheme");
  EXPECT_EQ(h.p.photos.Rows().size(), 2u);
  // Start-up saves nothing: it only keeps its start record, once per photo,
  // and removes it at the end.
  EXPECT_EQ(h.files.writes, (std::map<std::string, int>{{"c:\\app\\start-record.ini", 2}}));
  EXPECT_FALSE(h.files.Has("C:\\APP\\start-record.ini"));
  EXPECT_TRUE(h.prompts.boxes.empty());
}

TEST_F(MainFormLifecycle, ExitSavesFadesStopsAndEndsWithCodeFour) {
  RunPhotos(3);
  h.tray.visible = true;
  form.nExitClick();
  EXPECT_FALSE(h.tray.visible);
  EXPECT_FALSE(h.windows.shown.at(0xB0));
  EXPECT_EQ(h.files.writes["c:\\app\\config.ini"], 1);
  EXPECT_EQ(File().ReadInteger("Info", "NumberOfFrimlet", -1), 3);
  EXPECT_TRUE(h.widgets.CallsOf(Export::ChangePluginListNum).empty());
  // Fade-out first (three photos still take the smallest step), every photo
  // stopped after it, every library freed.
  ASSERT_EQ(h.widgets.calls.size(), 3u + 21u + 3u);
  for (size_t i = 3; i < 24; ++i) {
    EXPECT_EQ(h.widgets.calls[i].e, Export::AlphaOutPlugin);
    EXPECT_EQ(h.widgets.calls[i].arg, 40 * static_cast<std::int32_t>((i - 3) / 3 + 1));
  }
  for (size_t i = 24; i < 27; ++i) {
    EXPECT_EQ(h.widgets.calls[i].e, Export::ExitPlugin);
    EXPECT_EQ(h.widgets.calls[i].arg, 0);
  }
  EXPECT_TRUE(h.widgets.loaded.empty());
  EXPECT_TRUE(h.p.photos.List().empty());
  EXPECT_EQ(h.process.terminatedWith, 4);
  EXPECT_EQ(h.process.terminatedWindow, 0xB0u);
}

TEST_F(MainFormLifecycle, ExitEndsAtAFailedSettingsSave) {
  RunPhotos(2);
  h.files.writes.clear();
  h.files.failWrites.insert("c:\\app\\config.ini");
  EXPECT_THROW(form.nExitClick(), SaveError);
  EXPECT_EQ(h.files.writes[kThemeKey], 0);
  EXPECT_TRUE(h.widgets.CallsOf(Export::AlphaOutPlugin).empty());
  EXPECT_EQ(h.p.photos.List().size(), 2u);
  EXPECT_EQ(h.process.terminatedWith, -1);
}

}  // namespace
}  // namespace lmf
