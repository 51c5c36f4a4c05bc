// Inputs made to hurt: huge, endless or lying files and messages. Each must
// end in a clear outcome in bounded time, with nothing of the user's lost.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "adapters/libzip/zip_libzip.h"
#include "tests/e2e/e2e_util.h"

namespace lmf::e2e {
namespace {

constexpr char kTitle[] = "Lumifold 1.2  (Build 511) ";
constexpr char kConfig[] = "[CONFIG]\r\nautostart=0\r\ncurThemeName=Default.lmfTheme\r\n";
constexpr int kSlowMs = 60000;  // what a start over a huge file may take on a loaded machine

std::string Section(int index, const std::string& iniPath, const std::string& name) {
  return "[frimlet-" + std::to_string(index) + "]\r\nWidgetIniPath=" + iniPath + "\r\nName=" + name +
         "\r\ndllName=clock.dll\r\n\r\n";
}

// The test widget installed as Clock, and a theme of its one photo after
// the header `info`.
void ClockTheme(const AppFolder& app, const std::string& info = "NumberOfFrimlet=1\r\n") {
  app.CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\clock.dll");
  if (!app.Exists("plugins\\Clock\\FRIMLET.ini"))
    app.Write("plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\nAuthor=tests\r\ndllName=clock.dll\r\n");
  app.Write("Themes\\Default.lmfTheme",
            "[Info]\r\nAuthor=tester\r\n" + info + "\r\n" + Section(0, "plugins\\Clock\\FRIMLET.ini", "Clock"));
}

size_t ClockInits(const AppFolder& app) {
  return CallsNamed(ReadWidgetLog(app, "Res\\Dll\\clock.log"), "InitPlugin").size();
}

// Lines of junk: printable noise with brackets and equals signs where an
// INI reader would look for them.
std::string Junk(size_t bytes, unsigned seed) {
  std::string text;
  text.reserve(bytes + 128);
  while (text.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    const unsigned kind = (seed >> 16) % 7;
    std::string line = kind == 0 ? "[" : kind == 1 ? "=" : "";
    for (unsigned n = 20 + (seed >> 8) % 90; n > 0; --n) {
      seed = seed * 1103515245u + 12345u;
      line += static_cast<char>(' ' + (seed >> 16) % 95);
    }
    text += line + (kind == 2 ? "\n" : "\r\n");
  }
  return text;
}

MessageBoxInfo NoBox(const HostProcess& process) {
  MessageBoxInfo box;
  process.WaitForMessageBox(box, 300);
  return box;
}

TEST(HostileInputs, AConfigOf50MBOfJunkStartsTheHostWithItsSettingsAndTheme) {
  AppFolder app("hostile-config");
  ClockTheme(app);
  app.Write("config.ini", std::string(kConfig) + Junk(50u << 20, 7));
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow(kSlowMs);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(HostAnswers(main, kSlowMs));
  // The theme the settings name is the one that started.
  EXPECT_TRUE(WaitFor([&] { return ClockInits(app) == 1; }, kSlowMs));
  EXPECT_EQ(NoBox(host).wnd, nullptr) << NoBox(host).text;
}

TEST(HostileInputs, AFrimletIniOf100000LinesIsReadAndItsPhotoStarts) {
  AppFolder app("hostile-frimlet");
  std::string ini = "[Info]\r\nName=Clock\r\nAuthor=tests\r\ndllName=clock.dll\r\n";
  for (int i = 0; i < 100000; ++i) ini += "Note" + std::to_string(i) + "=a line among a hundred thousand\r\n";
  app.Write("plugins\\Clock\\FRIMLET.ini", ini);
  app.Write("config.ini", kConfig);
  ClockTheme(app);
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow(kSlowMs);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(WaitFor([&] { return ClockInits(app) == 1; }, kSlowMs));
  EXPECT_TRUE(HostAnswers(main));
}

TEST(HostileInputs, ATwoBillionPhotoCountStartsThePhotosThereAre) {
  AppFolder app("hostile-count");
  app.Write("config.ini", kConfig);
  ClockTheme(app, "NumberOfFrimlet=2000000000\r\n");
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow(kSlowMs);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(WaitFor([&] { return ClockInits(app) == 1; }, kSlowMs));
  EXPECT_TRUE(HostAnswers(main));
  EXPECT_NE(app.Read("Themes\\Default.lmfTheme").find("[frimlet-0]"), std::string::npos);
}

TEST(HostileInputs, APhotoWhosePathIsLongerThanMaxPathIsLeftOutAndTheOthersStart) {
  AppFolder app("hostile-longpath");
  app.Write("config.ini", kConfig);
  ClockTheme(app, "NumberOfFrimlet=2\r\n");
  const std::string longPath = "plugins\\" + std::string(300, 'L') + "\\FRIMLET.ini";
  app.Write("Themes\\Default.lmfTheme", app.Read("Themes\\Default.lmfTheme") + Section(1, longPath, "Long"));
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow(kSlowMs);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(WaitFor([&] { return ClockInits(app) == 1; }, kSlowMs));
  EXPECT_TRUE(HostAnswers(main));
  EXPECT_TRUE(host.Running());
}

// Megabyte payloads without a zero byte, naming nothing: the host reads
// within cbData, does nothing and goes on answering.
TEST(HostileInputs, AMegabyteOfCopyDataIsReadWithinItsSizeAndIgnored) {
  AppFolder app("hostile-copydata");
  app.Write("config.ini", kConfig);
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  const std::vector<std::string> payloads = {std::string(1u << 20, 'x'), "C:\\" + std::string((1u << 20) - 3, 'p'),
                                             Junk(1u << 20, 3)};
  for (const std::string& payload : payloads) {
    COPYDATASTRUCT cds{};
    cds.cbData = static_cast<DWORD>(payload.size());
    cds.lpData = const_cast<char*>(payload.data());
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutA(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, kSlowMs, &result),
              0);
    EXPECT_TRUE(HostAnswers(main));
    MessageBoxInfo box = NoBox(host);
    EXPECT_EQ(box.wnd, nullptr) << box.text;
    if (box.wnd) DismissMessageBox(box);
  }
  EXPECT_TRUE(host.Running());
}

// Packages that refuse: the copy says "Unpack error." and nothing of the
// package is left in the application folder.
struct RefusedPackage {
  const char* what;
  const char* fixture;  // in the build's zip-fixtures folder
  const char* folder;   // what the package would have made
};

TEST(HostileInputs, PackagesThatCannotFitAreRefusedWholeAndLeaveNothing) {
  const std::string fixtures = BuildDir() + "zip-fixtures\\";
  const RefusedPackage cases[] = {
      {"entries that each declare 4 GiB (zip bomb)", "bomb.LMFWidget", "plugins\\Bomb"},
      {"a package of 2 GiB on disk", "big.LMFWidget", "plugins\\Big"},
  };
  for (const RefusedPackage& c : cases) {
    SCOPED_TRACE(c.what);
    AppFolder app("hostile-package");
    app.Write("config.ini", kConfig);
    HostProcess copy = app.Start({fixtures + c.fixture});
    MessageBoxInfo box;
    ASSERT_TRUE(copy.WaitForMessageBox(box, kSlowMs));
    EXPECT_EQ(box.text, "Unpack error.");
    EXPECT_EQ(box.caption, kTitle);
    DismissMessageBox(box);
    EXPECT_EQ(copy.WaitExit(kSlowMs), 0);
    EXPECT_FALSE(app.Exists(c.folder));
  }
}

TEST(HostileInputs, APackageEntryPathLongerThanMaxPathIsRefusedWhole) {
  AppFolder app("hostile-longentry");
  app.Write("config.ini", kConfig);
  const std::string deep = "plugins/Deep/" + std::string(120, 'd') + "/" + std::string(120, 'e') + "/" +
                           std::string(60, 'f') + ".png";
  std::string bytes;
  ASSERT_TRUE(LibZip().Make({{"plugins/Deep/FRIMLET.ini", "[Info]\r\nName=Deep\r\ndllName=deep.dll\r\n"},
                             {deep, "png"}},
                            6, bytes));
  app.Write("in\\deep.LMFWidget", bytes);
  HostProcess copy = app.Start({app.Path("in\\deep.LMFWidget")});
  MessageBoxInfo box;
  ASSERT_TRUE(copy.WaitForMessageBox(box, kSlowMs));
  EXPECT_EQ(box.text, "Unpack error.");
  DismissMessageBox(box);
  EXPECT_EQ(copy.WaitExit(kSlowMs), 0);
  EXPECT_FALSE(app.Exists("plugins\\Deep"));
}

}  // namespace
}  // namespace lmf::e2e
