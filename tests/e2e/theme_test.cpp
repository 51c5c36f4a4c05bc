// A theme as the real host starts it with real widget DLLs, and what the
// theme file holds afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/lumifold_messages.h"
#include "tests/e2e/e2e_util.h"

namespace lmf::e2e {
namespace {

// The keys of one section of an INI text, as "key=value" lines in order.
std::vector<std::string> Section(const std::string& text, const std::string& name) {
  std::vector<std::string> keys;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      inside = _stricmp(line.c_str(), ("[" + name + "]").c_str()) == 0;
      continue;
    }
    if (inside) keys.push_back(line);
  }
  return keys;
}

bool HasKey(const std::vector<std::string>& keys, const std::string& line) {
  for (const auto& k : keys)
    if (_stricmp(k.c_str(), line.c_str()) == 0) return true;
  return false;
}

// An application folder with the test widget installed as "Clock".
class ThemeApp : public AppFolder {
 public:
  explicit ThemeApp(const std::string& name) : AppFolder(name) {
    CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\clock.dll");
    Write("plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\nAuthor=Tester\r\ndllName=clock.dll\r\n");
  }
  static std::string Photo(int n, const std::string& folder, const std::string& dll, const std::string& extra = "") {
    return "[frimlet-" + std::to_string(n) + "]\r\nWidgetIniPath=plugins\\" + folder + "\\FRIMLET.ini\r\nName=" +
           folder + "\r\ndllName=" + dll + "\r\n" + extra + "\r\n";
  }
  std::string Theme() const { return Read("Themes\\Default.lmfTheme"); }
};

TEST(Theme, ThreePhotosStartInThemeOrderAndWriteTheirSections) {
  ThemeApp app("theme-three");
  app.Write("Themes\\Default.lmfTheme", "[Info]\r\nAuthor=Bob\r\nGlimraVersion=120\r\nNumberOfFrimlet=3\r\n\r\n" +
                                            ThemeApp::Photo(0, "Clock", "clock.dll") +
                                            ThemeApp::Photo(1, "Clock", "clock.dll") +
                                            ThemeApp::Photo(2, "Clock", "clock.dll"));
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return CallsNamed(ReadWidgetLog(app, "Res\\Dll\\clock.log"), "InitPlugin").size() >= 3; }));

  // Each photo logs its start before it writes its section.
  auto written = [&](int i) {
    return HasKey(Section(app.Theme(), "frimlet-" + std::to_string(i)), "FormState=1/255/0/0/0/1/200|200|128|128/");
  };
  ASSERT_TRUE(WaitFor([&] { return written(0) && written(1) && written(2); }));

  auto inits = CallsNamed(ReadWidgetLog(app, "Res\\Dll\\clock.log"), "InitPlugin");
  ASSERT_EQ(inits.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(inits[i].args["Index"], std::to_string(i));
    EXPECT_EQ(inits[i].args["IsNew"], "0");
    EXPECT_EQ(inits[i].args["Left"], "200");
    EXPECT_EQ(inits[i].args["Top"], "200");
    EXPECT_TRUE(HasKey(Section(app.Theme(), "frimlet-" + std::to_string(i)), "Author=Tester"));
  }
  EXPECT_TRUE(host.Running());
}

TEST(Theme, HostRunsOnWithAPhotoWhoseFilesAreMissingAndKeepsItsSection) {
  ThemeApp app("theme-missing");
  const std::string missing = ThemeApp::Photo(1, "Gone", "gone.dll", "FormState=1/255/0/0/0/1/5|6|7|8/\r\nMine=yes\r\n");
  app.Write("Themes\\Default.lmfTheme", "[Info]\r\nAuthor=Bob\r\nGlimraVersion=120\r\nNumberOfFrimlet=3\r\n\r\n" +
                                            ThemeApp::Photo(0, "Clock", "clock.dll") + missing +
                                            ThemeApp::Photo(2, "Clock", "clock.dll"));
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitFor([&] { return CallsNamed(ReadWidgetLog(app, "Res\\Dll\\clock.log"), "InitPlugin").size() >= 2; }));
  auto inits = CallsNamed(ReadWidgetLog(app, "Res\\Dll\\clock.log"), "InitPlugin");
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[0].args["Index"], "0");
  EXPECT_EQ(inits[1].args["Index"], "2");
  MessageBoxInfo box;
  EXPECT_FALSE(host.WaitForMessageBox(box, 500)) << box.text;
  EXPECT_TRUE(host.Running());

  // The first photo asks to be removed: the photo without files moves up to
  // number 0 with every key it had, the running one rewrites itself as 1.
  PostMessageA(main, WM_HOST_CLOSEPHOTO, 100, 0);
  ASSERT_TRUE(WaitFor([&] { return CallsNamed(ReadWidgetLog(app, "Res\\Dll\\clock.log"), "ChangePluginListNum").size() >= 1; }));
  ASSERT_TRUE(WaitFor([&] {
    auto rewritten = Section(app.Theme(), "frimlet-1");
    return HasKey(rewritten, "Name=Clock") && HasKey(rewritten, "FormState=1/255/0/0/0/1/200|200|128|128/");
  }));
  // The host's copy and the photo's own write may both match: read once the
  // removal is over, never while the photo rewrites the file.
  ASSERT_TRUE(HostAnswers(main));
  const std::string theme = app.Theme();
  EXPECT_TRUE(HasKey(Section(theme, "Info"), "NumberOfFrimlet=2"));
  auto moved = Section(theme, "frimlet-0");
  EXPECT_TRUE(HasKey(moved, "Name=Gone"));
  EXPECT_TRUE(HasKey(moved, "Mine=yes"));
  EXPECT_TRUE(HasKey(moved, "FormState=1/255/0/0/0/1/5|6|7|8/"));
  EXPECT_TRUE(Section(theme, "frimlet-2").empty());
  auto told = CallsNamed(ReadWidgetLog(app, "Res\\Dll\\clock.log"), "ChangePluginListNum");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].args["NewIndex"], "1");
  EXPECT_TRUE(host.Running());
}

// A photo the user moved writes its new place under its new number when the
// photo before it is removed; the host's copy of its old section, carried
// over for photos that cannot write theirs, never goes over it: the photo
// would jump back to its old place at the next start, where it reads its
// state from this section.
TEST(Theme, AMovedPhotoKeepsItsNewPlaceWhenAPhotoBeforeItIsRemoved) {
  ThemeApp app("theme-moved");
  app.Write("Themes\\Default.lmfTheme", "[Info]\r\nAuthor=Bob\r\nGlimraVersion=120\r\nNumberOfFrimlet=2\r\n\r\n" +
                                            ThemeApp::Photo(0, "Clock", "clock.dll") +
                                            ThemeApp::Photo(1, "Clock", "clock.dll"));
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitFor([&] { return CallsNamed(ReadWidgetLog(app, "Res\\Dll\\clock.log"), "InitPlugin").size() >= 2; }));
  ASSERT_TRUE(WaitFor([&] {
    return HasKey(Section(app.Theme(), "frimlet-1"), "FormState=1/255/0/0/0/1/200|200|128|128/");
  }));
  // The user drags the second photo elsewhere.
  HWND second = FindWindowA("LmfTestWidget", "TestWidget 1");
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(SetWindowPos(second, nullptr, 300, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));

  PostMessageA(main, WM_HOST_CLOSEPHOTO, 100, 0);
  ASSERT_TRUE(WaitFor([&] { return CallsNamed(ReadWidgetLog(app, "Res\\Dll\\clock.log"), "ChangePluginListNum").size() >= 1; }));
  // Everything the host does for the removal is done once it answers.
  ASSERT_TRUE(HostAnswers(main));
  const std::string theme = app.Theme();
  EXPECT_TRUE(HasKey(Section(theme, "Info"), "NumberOfFrimlet=1")) << theme;
  EXPECT_TRUE(HasKey(Section(theme, "frimlet-0"), "FormState=1/255/0/0/0/1/300|400|128|128/")) << theme;
  EXPECT_TRUE(Section(theme, "frimlet-1").empty()) << theme;
}

}  // namespace
}  // namespace lmf::e2e
