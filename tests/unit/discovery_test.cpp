/*
 * Runs plugin scanning against an in-memory disk and checks which widgets reach the installed and
 * the visible list. Each test puts ini and DLL files into the fake files and then scans; the scan
 * sees the plugins folder as it stands at that moment, so the files must come first. Helpers
 * reduce the resulting records to their names, so that content and order are compared at once. The
 * last test takes the conversion of note text on its own.
 */
#include <gtest/gtest.h>

#include "settings/UntPub.h"
#include "tests/fakes/fakes.h"
#include "widgets/discovery.h"

namespace lmf {
namespace {

using test::FakeHost;

class Discovery : public ::testing::Test {
 protected:
  void Widget(const std::string& folder, const std::string& ini) {
    h.files.Put("C:\\APP\\plugins\\" + folder + "\\FRIMLET.ini", ini);
  }
  void Dll(const std::string& name) { h.files.Put("C:\\APP\\Res\\Dll\\" + name, "MZ"); }
  void Scan() { ScanPlugins(h.files, h.p.app.DllDir, h.p.app.AppDir + "plugins\\", h.p.lists); }
  std::vector<std::string> Names(const std::vector<TPluginDllInfo*>& list) {
    std::vector<std::string> n;
    for (auto* r : list) n.push_back(r->Name);
    return n;
  }
  std::vector<std::string> Installed() {
    std::vector<TPluginDllInfo*> l;
    for (auto& r : h.p.lists.InstalledPluginList) l.push_back(r.get());
    return Names(l);
  }
  FakeHost h;
};

TEST_F(Discovery, ListsValidWidgetsInFolderOrder) {
  Dll("clock.dll");
  Widget("Clock", "[Info]\nName=Clock\ndllName=clock.dll\n");
  // NoDll, Blank and Missing are dropped: no dllName, one of spaces only, and one whose file does
  // not exist. Hidden has its DLL, so it is installed but not visible.
  Widget("NoDll", "[Info]\nName=NoDll\n");
  Widget("Blank", "[Info]\nName=Blank\ndllName=   \n");
  Widget("Missing", "[Info]\nName=Missing\ndllName=gone.dll\n");
  Widget("Hidden", "[Info]\nName=Hidden\ndllName=clock.dll\nVisible=0\n");
  Widget("Twin", "[Info]\nName=Twin\ndllName=clock.dll\n");
  h.files.Put("C:\\APP\\plugins\\loose.txt", "x");
  h.files.MakeFolder("C:\\APP\\plugins\\Empty");
  Scan();
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Clock", "Hidden", "Twin"}));
  EXPECT_EQ(Names(h.p.lists.VisiblePluginList), (std::vector<std::string>{"Clock", "Twin"}));
  // Visible records are the installed records themselves.
  EXPECT_EQ(h.p.lists.VisiblePluginList[0], h.p.lists.InstalledPluginList[0].get());
}

TEST_F(Discovery, DefaultsAndUpperCasedIniPath) {
  Dll("w.dll");
  // Section and key names match without regard to case. The ini path is stored in upper case,
  // while the DLL path keeps its case.
  Widget("MyWidget", "[info]\nDLLNAME=w.dll\n");
  Scan();
  ASSERT_EQ(h.p.lists.InstalledPluginList.size(), 1u);
  const TPluginDllInfo& r = *h.p.lists.InstalledPluginList[0];
  EXPECT_EQ(r.IniPath, "C:\\APP\\PLUGINS\\MYWIDGET\\FRIMLET.INI");
  EXPECT_EQ(r.Name, "unknow");
  EXPECT_EQ(r.Author, "unknow");
  EXPECT_EQ(r.Notes, " ");
  EXPECT_EQ(r.Version, 100);
  EXPECT_TRUE(r.Visible);
  EXPECT_EQ(r.DllPath, "C:\\APP\\Res\\Dll\\w.dll");
  EXPECT_EQ(r.DllHandle.Handle(), 0u);
}

TEST_F(Discovery, NotesAndNumbersAreConverted) {
  Dll("w.dll");
  // $10 is read as hexadecimal and gives 16; a Visible value that is no number leaves the default,
  // true.
  Widget("W", "[Info]\nName=W\ndllName=w.dll\nNotes=line one|line two\nVersion=$10\nVisible=junk\n");
  Scan();
  ASSERT_EQ(h.p.lists.InstalledPluginList.size(), 1u);
  EXPECT_EQ(h.p.lists.InstalledPluginList[0]->Notes, "line one\r\nline two");
  EXPECT_EQ(h.p.lists.InstalledPluginList[0]->Version, 16);
  EXPECT_TRUE(h.p.lists.InstalledPluginList[0]->Visible);
}

TEST_F(Discovery, MissingPluginsFolderGivesEmptyLists) {
  Scan();
  EXPECT_TRUE(h.p.lists.InstalledPluginList.empty());
  EXPECT_TRUE(h.p.lists.VisiblePluginList.empty());
}

TEST_F(Discovery, RescanLeavesRunningRecordsAlone) {
  Dll("w.dll");
  Widget("W", "[Info]\nName=W\ndllName=w.dll\n");
  Scan();
  // The cast copies only the description part, so the running record gets its own handle and ID
  // and stays valid when the scan drops the original.
  auto running = std::make_unique<TPluginDllInfo>(static_cast<const WidgetDescription&>(*h.p.lists.InstalledPluginList[0]));
  running->DllHandle = LoadedWidget(h.widgets, 77);
  running->PluginID = 5;
  TPluginDllInfo* kept = running.get();
  h.p.photos.List().push_back(std::move(running));
  h.files.Remove("C:\\APP\\plugins\\W\\FRIMLET.ini");
  Scan();
  EXPECT_TRUE(h.p.lists.InstalledPluginList.empty());
  ASSERT_EQ(h.p.photos.List().size(), 1u);
  EXPECT_EQ(h.p.photos.List()[0].get(), kept);
  EXPECT_EQ(kept->Name, "W");
  EXPECT_EQ(kept->DllHandle.Handle(), 77u);
}

TEST(NotesToLines, Examples) {
  struct Case {
    const char* in;
    const char* out;
  };
  // With a bar in the text, outer blanks and a trailing line break go, so "a|" gives "a" and " a |
  // b " keeps only its inner spaces. Without a bar the text comes back untouched.
  const Case cases[] = {
      {"a|b", "a\r\nb"}, {"a||b", "a\r\n\r\nb"}, {"a|", "a"},       {" ", " "},
      {"  no bar  ", "  no bar  "}, {" a | b ", "a \r\n b"}, {"|", ""}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NotesToLines(c.in, "|"), c.out) << c.in;
}

}  // namespace
}  // namespace lmf
