// Safe start with real processes: a photo that ends the host while it
// starts, or whose own thread brings the host down twice in a row, is left
// out of the next start and the user is asked about it.
#include <gtest/gtest.h>
#include <windows.h>

#include <objidl.h>
#include <gdiplus.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "settings/text.h"
#include "tests/e2e/e2e_util.h"

namespace lmf::e2e {
namespace {

constexpr char kTitle[] = "Lumifold 1.2  (Build 511) ";
constexpr char kQuestion[] =
    " stopped Lumifold while starting and was not started this time. Remove it from the theme?";
constexpr char kStartRecord[] = "start-record.ini";
constexpr char kCrashRecord[] = "crash-record.ini";

// Three photos, each of a DLL of its own: Clock, Bad, Other.
const char* const kNames[] = {"Clock", "Bad", "Other"};

std::string Dll(const std::string& name) { return LowerAscii(name) + ".dll"; }
std::string Log(const std::string& name) { return "Res\\Dll\\" + LowerAscii(name) + ".log"; }

void MakeTheme(const AppFolder& app) {
  std::string theme = "[Info]\r\nAuthor=tester\r\nNumberOfFrimlet=3\r\n\r\n";
  for (int i = 0; i < 3; ++i) {
    const std::string name = kNames[i];
    app.CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\" + Dll(name));
    app.Write("plugins\\" + name + "\\FRIMLET.ini",
              "[Info]\r\nName=" + name + "\r\nAuthor=tests\r\nVersion=101\r\ndllName=" + Dll(name) + "\r\n");
    theme += "[frimlet-" + std::to_string(i) + "]\r\nWidgetIniPath=plugins\\" + name + "\\FRIMLET.ini\r\nName=" +
             name + "\r\ndllName=" + Dll(name) + "\r\n\r\n";
  }
  app.Write("Themes\\Default.lmfTheme", theme);
}

size_t Inits(const AppFolder& app, const std::string& name) {
  return CallsNamed(ReadWidgetLog(app, Log(name)), "InitPlugin").size();
}

IniFile Theme(const AppFolder& app) { return IniFile(app.Read("Themes\\Default.lmfTheme")); }

// A section's key lines, in file order.
std::string SectionText(const IniFile& ini, const std::string& section) {
  std::string text;
  for (const auto& [key, value] : ini.SectionValues(section)) text += key + "=" + value + "\n";
  return text;
}

// The next start: the box that names `name`, once the others run.
void ExpectQuestionAbout(const HostProcess& host, const AppFolder& app, const std::string& name,
                         MessageBoxInfo& box) {
  ASSERT_TRUE(host.WaitForMessageBox(box)) << "no question; running " << host.Running();
  EXPECT_EQ(box.caption, kTitle);
  EXPECT_EQ(box.text, name + kQuestion);
  // Yes and No, nothing else.
  EXPECT_NE(GetDlgItem(box.wnd, IDYES), nullptr);
  EXPECT_NE(GetDlgItem(box.wnd, IDNO), nullptr);
  EXPECT_EQ(GetDlgItem(box.wnd, IDOK), nullptr);
  EXPECT_EQ(GetDlgItem(box.wnd, IDCANCEL), nullptr);
  // The record is gone once the start is over.
  EXPECT_FALSE(app.Exists(kStartRecord));
}

TEST(SafeStart, NormalStartWritesTheRecordPerPhotoRemovesItAndAsksNothing) {
  AppFolder app("safe-normal");
  MakeTheme(app);
  for (const char* name : kNames)
    app.Write("Res\\Dll\\" + LowerAscii(name) + ".cfg", "[Actions]\r\nWatchFile=start-record.ini\r\n");
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Inits(app, "Other") == 1; }));
  ASSERT_TRUE(HostAnswers(main));
  // While each photo started, the record named it.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kNames[i]);
    const auto inits = CallsNamed(ReadWidgetLog(app, Log(kNames[i])), "InitPlugin");
    ASSERT_EQ(inits.size(), 1u);
    const std::string watched = inits[0].args.at("Watched");
    EXPECT_NE(watched.find("Index=" + std::to_string(i) + "|"), std::string::npos) << watched;
    EXPECT_NE(watched.find("Name=" + std::string(kNames[i]) + "|"), std::string::npos) << watched;
    EXPECT_NE(watched.find("Export=InitPlugin|"), std::string::npos) << watched;
  }
  EXPECT_FALSE(app.Exists(kStartRecord));
  EXPECT_FALSE(app.Exists(kCrashRecord));
  MessageBoxInfo box;
  EXPECT_FALSE(host.WaitForMessageBox(box, 1500)) << box.text;
  EXPECT_TRUE(host.Running());
}

struct DeathCase {
  const char* fault;  // how Bad's InitPlugin ends the host
  bool removeIt;      // the answer: Yes or No
};

class DiesWhileStarting : public ::testing::TestWithParam<DeathCase> {};

TEST_P(DiesWhileStarting, NextStartLeavesItOutAndAsks) {
  const DeathCase c = GetParam();
  AppFolder app(std::string("safe-") + c.fault);
  MakeTheme(app);
  app.Write("Res\\Dll\\bad.cfg", std::string("[InitPlugin]\r\nFault=") + c.fault + "\r\n");
  {
    HostProcess first = app.Start();
    ASSERT_NE(first.WaitExit(20000), -1) << "the host survived " << c.fault;
  }
  ASSERT_TRUE(app.Exists(kStartRecord));
  EXPECT_EQ(Inits(app, "Bad"), 1u);
  EXPECT_EQ(Inits(app, "Other"), 0u);  // the first start never got there
  const std::string badSection = SectionText(Theme(app), "frimlet-1");

  HostProcess host = app.Start();
  MessageBoxInfo box;
  ExpectQuestionAbout(host, app, "Bad", box);
  // LMF_DOCS_DIR asks for the picture of the question for the docs.
  if (const char* docs = std::getenv("LMF_DOCS_DIR"); docs && c.removeIt && std::string(c.fault) == "exit") {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    SetForegroundWindow(box.wnd);
    WaitFor([&] { return GetForegroundWindow() == box.wnd && IsWindowVisible(box.wnd); }, 5000);
    RECT area{};
    GetWindowRect(box.wnd, &area);
    SaveScreenPng(area, WinPath(docs) + "\\safe-start-question.png");
    Gdiplus::GdiplusShutdown(token);
  }
  // The others run, Bad was not tried.
  EXPECT_EQ(Inits(app, "Clock"), 2u);
  EXPECT_EQ(Inits(app, "Other"), 1u);
  EXPECT_EQ(Inits(app, "Bad"), 1u);
  DismissMessageBox(box, c.removeIt ? IDYES : IDNO);
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(HostAnswers(main));

  const IniFile theme = Theme(app);
  if (c.removeIt) {
    EXPECT_EQ(theme.ReadString("Info", "NumberOfFrimlet", ""), "2");
    EXPECT_EQ(theme.ReadString("frimlet-0", "Name", ""), "Clock");
    EXPECT_EQ(theme.ReadString("frimlet-1", "Name", ""), "Other");
    EXPECT_FALSE(theme.SectionExists("frimlet-2"));
  } else {
    EXPECT_EQ(theme.ReadString("Info", "NumberOfFrimlet", ""), "3");
    EXPECT_EQ(SectionText(theme, "frimlet-1"), badSection);
  }
  EXPECT_FALSE(host.WaitForMessageBox(box, 500)) << box.text;
  EXPECT_TRUE(host.Running());
  host.Kill();

  // Mended, it is tried again at the next start when it stayed.
  app.Write("Res\\Dll\\bad.cfg", "");
  HostProcess third = app.Start();
  ASSERT_NE(third.WaitForMainWindow(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return Inits(app, "Other") == 2; }));
  ASSERT_TRUE(HostAnswers(third.WaitForMainWindow()));
  EXPECT_EQ(Inits(app, "Bad"), c.removeIt ? 1u : 2u);
  EXPECT_FALSE(third.WaitForMessageBox(box, 500)) << box.text;
}

INSTANTIATE_TEST_SUITE_P(Faults, DiesWhileStarting,
                         ::testing::Values(DeathCase{"exit", true}, DeathCase{"terminate", false},
                                           DeathCase{"thread", true}, DeathCase{"thread", false}),
                         [](const auto& info) {
                           return std::string(info.param.fault) + (info.param.removeIt ? "_Yes" : "_No");
                         });

// While the question about Bad is open, Clock asks to be closed: Yes still
// removes Bad, whatever numbers the photos have by then, and Clock goes too.
TEST(SafeStart, YesRemovesThePhotoAskedAboutWhenAnotherClosesMeanwhile) {
  AppFolder app("safe-close-meanwhile");
  MakeTheme(app);
  app.Write("Res\\Dll\\clock.cfg", "[Actions]\r\nCloseAfterMs=300\r\nCloseMode=send\r\n");
  app.Write(kStartRecord, "[Start]\r\nExport=InitPlugin\r\nTheme=Default.lmfTheme\r\nIndex=1\r\nIniPath=" +
                              app.Dir() + "plugins\\Bad\\FRIMLET.ini\r\nName=Bad\r\n");
  HostProcess host = app.Start();
  MessageBoxInfo box;
  ExpectQuestionAbout(host, app, "Bad", box);
  ASSERT_TRUE(WaitFor([&] { return !CallsNamed(ReadWidgetLog(app, Log("Clock")), "AskClose").empty(); }));
  DismissMessageBox(box, IDYES);
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Theme(app).ReadString("Info", "NumberOfFrimlet", "") == "1"; }))
      << app.Read("Themes\\Default.lmfTheme");
  EXPECT_EQ(Theme(app).ReadString("frimlet-0", "Name", ""), "Other");
  EXPECT_EQ(CallsNamed(ReadWidgetLog(app, Log("Other")), "ExitPlugin").size(), 0u);
  EXPECT_EQ(Inits(app, "Bad"), 0u);
  EXPECT_TRUE(HostAnswers(main));
}

// Bad's own thread faults, or calls abort(), a moment after its start, every
// time; the last call the host made was Other's, which did nothing.
class DiesTwice : public ::testing::TestWithParam<const char*> {};

TEST_P(DiesTwice, WithinFiveMinutesTheWidgetIsLeftOut) {
  AppFolder app(std::string("safe-twice-") + GetParam());
  MakeTheme(app);
  app.Write("Res\\Dll\\bad.cfg", std::string("[Actions]\r\n") + GetParam() + "=800\r\n");
  {
    HostProcess first = app.Start();
    ASSERT_NE(first.WaitExit(20000), -1);
  }
  EXPECT_FALSE(app.Exists(kStartRecord));  // the start was over
  ASSERT_TRUE(app.Exists(kCrashRecord));
  const IniFile once(app.Read(kCrashRecord));
  EXPECT_EQ(once.ReadString("Crash", "Module", ""), "bad.dll") << app.Read(kCrashRecord);
  EXPECT_FALSE(once.ValueExists("Crash", "Previous"));

  // One crash is not enough: everything starts, and it dies again.
  {
    HostProcess second = app.Start();
    MessageBoxInfo box;
    EXPECT_FALSE(second.WaitForMessageBox(box, 500)) << box.text;
    ASSERT_NE(second.WaitExit(20000), -1);
  }
  EXPECT_EQ(Inits(app, "Bad"), 2u);
  const IniFile twice(app.Read(kCrashRecord));
  EXPECT_EQ(twice.ReadString("Crash", "Previous", ""), once.ReadString("Crash", "Time", "?"));

  HostProcess third = app.Start();
  MessageBoxInfo box;
  ExpectQuestionAbout(third, app, "Bad", box);
  EXPECT_EQ(Inits(app, "Bad"), 2u);
  EXPECT_EQ(Inits(app, "Other"), 3u);
  EXPECT_FALSE(app.Exists(kCrashRecord));
  DismissMessageBox(box, IDNO);
  HWND main = third.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(HostAnswers(main));
  EXPECT_EQ(Theme(app).ReadString("Info", "NumberOfFrimlet", ""), "3");
  // Without Bad running, nothing brings this host down.
  Sleep(1500);
  EXPECT_TRUE(third.Running());
}

INSTANTIATE_TEST_SUITE_P(OwnThread, DiesTwice, ::testing::Values("ThreadFaultAfterMs", "ThreadAbortAfterMs"));

}  // namespace
}  // namespace lmf::e2e
