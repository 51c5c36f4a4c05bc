/*
 * Drives start-up, the second-instance path, the message boxes and the main form against fakes
 * that record what the code asks of the system. A test seeds its fake first (files, an existing
 * mutex, a window handle), makes a call such as RunProgramMain or RunSecondInstance, and then
 * reads the fake's records. The seeding has to come before the call, since the whole start-up runs
 * inside it. The table tests build a new fake in every pass, so no row sees what an earlier one
 * left behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "adapters/libzip/zip_libzip.h"
#include "settings/UntPub.h"
#include "settings/message_boxes.h"
#include "startup/program.h"
#include "tests/fakes/fakes.h"
#include "ui/UntWidgetBar.h"

namespace lmf {
namespace {

using test::FakeHost;

// The folder of the executable is upper-cased and keeps its trailing backslash, while the part
// appended for DllDir keeps its own case. That is why other tests here start
// "C:\\App\\Lumifold.exe" but put their files under "C:\\APP\\".
TEST(Startup, SetsPathsAndTitle) {
  FakeHost h;
  test::RunProgramMain(h.p, "c:\\Program Files\\Lumi\\Lumifold.exe", {});
  EXPECT_EQ(h.p.app.AppDir, "C:\\PROGRAM FILES\\LUMI\\");
  EXPECT_EQ(h.p.app.DllDir, "C:\\PROGRAM FILES\\LUMI\\Res\\Dll\\");
  EXPECT_EQ(h.p.app.Title, "Lumifold 1.2  (Build 511) ");
  EXPECT_EQ(h.application.mutexName, "Lumifold");
  EXPECT_TRUE(h.application.mainWindowCreated);
}

// The fake loop is set up with both a result of 3 and a throw. Getting 0 back shows that the error
// path does not pass the loop's result on.
TEST(Startup, AnErrorThatEscapesTheMessageLoopEndsTheProgramAndIsTraced) {
  FakeHost h;
  h.application.runResult = 3;
  h.application.runThrows = true;
  EXPECT_EQ(test::RunProgramMain(h.p, "C:\\App\\Lumifold.exe", {}), 0);
  EXPECT_EQ(h.process.traces,
            std::vector<std::string>{"Lumifold: Running the message loop failed and was passed over: the loop broke"});
}

// A null existingFile leaves the named path missing, and a null expectBox means that no box may
// appear at all.
struct SecondCase {
  const char* name;
  std::vector<std::string> args;
  const char* existingFile;  // put before start
  bool expectTrayMessage;
  const char* expectBox;  // the one box shown, if any
  bool expectMutexClosed;
};

// A package holding one file that is no widget description.
std::string OneFilePackage() {
  // The archive is built in memory by the real LibZip adapter, so the install code has a genuine
  // package to unpack.
  std::string bytes;
  LibZip().Make({{"Themes/t.lmfTheme", "[Info]"}}, 6, bytes);
  return bytes;
}

// The extension decides the path, in any letter case: a theme package ends the run with or without
// its box, while the other rows go on to the running notice. Every existing file gets the same
// package bytes, even Default.lmfTheme, so the content alone does not make a file a package.
TEST(Startup, SecondInstanceTable) {
  const SecondCase cases[] = {
      {"no argument", {}, nullptr, true, "Lumifold is running.", true},
      {"theme package ends after its box", {"C:\\pkg\\t.LmfThemePkg"}, "C:\\pkg\\t.LmfThemePkg", false,
       "Install sccuess.", false},
      {"missing theme package still ends at once", {"C:\\pkg\\gone.lmfthemepkg"}, nullptr, false, nullptr, false},
      {"other file", {"C:\\x\\Default.lmfTheme"}, "C:\\x\\Default.lmfTheme", true, "Lumifold is running.", true},
      {"widget package without FRIMLET.ini", {"C:\\pkg\\w.LMFWIDGET"}, "C:\\pkg\\w.LMFWIDGET", true,
       "Lumifold is running.", true},
  };
  for (const SecondCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost h;
    h.application.mutexExists = true;
    // The tray message must be addressed to this handle, which the check below compares.
    h.windows.mainWindow = 0x55;
    if (c.existingFile) h.files.Put(c.existingFile, OneFilePackage());
    EXPECT_EQ(test::RunProgramMain(h.p, "C:\\App\\Lumifold.exe", c.args), 0);
    EXPECT_FALSE(h.application.mainWindowCreated);
    // The size test comes first, so sent[0] is read only when exactly one message was sent.
    bool trayMsg = h.windows.sent.size() == 1 && h.windows.sent[0].msg == WM_HOST_SHOWTRAYICON &&
                   h.windows.sent[0].wnd == 0x55 && h.windows.sent[0].wParam == 0 && h.windows.sent[0].lParam == 0;
    EXPECT_EQ(trayMsg, c.expectTrayMessage);
    if (c.expectBox) {
      // ASSERT leaves the test here if the box is missing, before boxes[0] is read.
      ASSERT_EQ(h.prompts.boxes.size(), 1u);
      EXPECT_EQ(h.prompts.boxes[0].text, c.expectBox);
      EXPECT_EQ(h.prompts.boxes[0].caption, "Lumifold 1.2  (Build 511) ");
      EXPECT_EQ(h.prompts.boxes[0].flags, win::kMbIconInformation | win::kMbOk | win::kMbTopmost);
      EXPECT_EQ(h.prompts.boxes[0].owner, BoxOwner::Application);
    } else {
      EXPECT_TRUE(h.prompts.boxes.empty());
    }
    // Rows that reach the running notice close the mutex; the theme package rows finish without
    // doing so.
    EXPECT_EQ(h.application.mutexClosed, c.expectMutexClosed);
  }
}

// No mutex exists beforehand in either block, so a start that gets past the package goes on to
// create the main window.
TEST(Startup, PackagesAtStartWithoutHost) {
  {
    SCOPED_TRACE("a theme package is installed, then the host starts with its previous theme");
    FakeHost h;
    h.files.Put("C:\\pkg\\t.lmfThemePkg", OneFilePackage());
    h.files.Put("C:\\APP\\config.ini", "[CONFIG]\r\ncurThemeName=Old.lmfTheme\r\n");
    test::RunProgramMain(h.p, "C:\\App\\Lumifold.exe", {"C:\\pkg\\t.lmfThemePkg"});
    EXPECT_EQ(h.prompts.Texts(), std::vector<std::string>{"Install sccuess."});
    EXPECT_TRUE(h.files.Has("C:\\APP\\Themes\\t.lmfTheme"));
    EXPECT_TRUE(h.application.mainWindowCreated);
    // Installing a theme only adds it to the Themes folder; the configured theme stays current.
    EXPECT_EQ(h.p.cfg.curThemeName, "Old.lmfTheme");
  }
  {
    SCOPED_TRACE("an install error ends the program before the instance check");
    FakeHost h;
    // Plain text is no archive, so unpacking fails although the extension names a widget package.
    h.files.Put("C:\\pkg\\x.LMFWidget", "text");
    EXPECT_EQ(test::RunProgramMain(h.p, "C:\\App\\Lumifold.exe", {"C:\\pkg\\x.LMFWidget"}), 0);
    EXPECT_EQ(h.prompts.Texts(), std::vector<std::string>{"Unpack error."});
    // The mutex was never created, which proves that the package is handled before the instance
    // check.
    EXPECT_FALSE(h.application.mutexCreated);
    EXPECT_FALSE(h.application.mainWindowCreated);
    EXPECT_TRUE(h.windows.sent.empty());
  }
}

// With handle 0 there is no window to send to, so the tray message is left out, but the user still
// gets the notice.
TEST(Startup, SecondInstanceWithoutHostWindowStillShowsTheBox) {
  FakeHost h;
  h.application.mutexExists = true;
  h.windows.mainWindow = 0;
  test::RunProgramMain(h.p, "C:\\App\\Lumifold.exe", {});
  EXPECT_TRUE(h.windows.sent.empty());
  EXPECT_EQ(h.prompts.Texts(), std::vector<std::string>{"Lumifold is running."});
}

// The install notice goes only for a FRIMLET.ini that exists; a path naming a
// missing file is treated like no package at all.
TEST(Startup, InstallNoticeGoesByCopyDataAndIsCleared) {
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "file exists" : "file missing");
    FakeHost h;
    h.windows.mainWindow = 0x55;
    if (exists) h.files.Put("C:\\APP\\plugins\\W\\FRIMLET.ini", "[Info]");
    // The path is set by hand and RunSecondInstance is called directly, which leaves the package
    // installing out of this test.
    h.p.app.PackageIniPath = "C:\\APP\\plugins\\W\\FRIMLET.ini";
    h.application.mutexExists = true;
    RunSecondInstance(h.p);
    ASSERT_EQ(h.windows.sent.size(), 1u);
    if (exists) {
      EXPECT_EQ(h.windows.sent[0].msg, 0x004Au);  // WM_COPYDATA
      // The payload includes the terminating zero. It is added as std::string(1, '\0') because a
      // "\0" literal would convert to an empty string and the comparison would miss it.
      EXPECT_EQ(h.windows.sent[0].copyData, std::string("C:\\APP\\plugins\\W\\FRIMLET.ini") + std::string(1, '\0'));
      EXPECT_TRUE(h.p.app.PackageIniPath.empty());
      EXPECT_TRUE(h.prompts.boxes.empty());
    } else {
      EXPECT_EQ(h.windows.sent[0].msg, WM_HOST_SHOWTRAYICON);
      EXPECT_EQ(h.windows.sent[0].wnd, 0x55u);
      EXPECT_EQ(h.prompts.Texts(), std::vector<std::string>{"Lumifold is running."});
    }
    EXPECT_FALSE(h.application.mainWindowCreated);
    EXPECT_TRUE(h.application.mutexClosed);
  }
}

struct ShowMsgBoxCase {
  int kind;
  unsigned flags;  // without MB_TOPMOST; 0xFFFF: nothing shown
};

// Kinds 2 and 4 give the same box. A kind outside 0 to 4 shows nothing and returns 0.
TEST(ShowMsgBox, Kinds) {
  const ShowMsgBoxCase cases[] = {
      {0, win::kMbIconInformation | win::kMbOk},
      {1, win::kMbIconError | win::kMbOk},
      {2, win::kMbIconQuestion | win::kMbOkCancel},
      {3, win::kMbIconQuestion | win::kMbYesNoCancel | win::kMbDefButton3},
      {4, win::kMbIconQuestion | win::kMbOkCancel},
      {5, 0xFFFF},
      {-1, 0xFFFF},
  };
  for (const ShowMsgBoxCase& c : cases) {
    test::FakePrompts prompts;
    // Any nonzero answer would do: it must come back unchanged and differ from the 0 of an unknown
    // kind.
    prompts.answer = 6;
    int r = ShowMsgBox(prompts, BoxOwner::MainWindow, "t", c.kind);
    if (c.flags == 0xFFFF) {
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(prompts.boxes.empty());
      // Nothing was shown, so there is no boxes[0] for the checks below.
      continue;
    }
    EXPECT_EQ(r, 6);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].flags, c.flags | win::kMbTopmost) << c.kind;
    EXPECT_EQ(prompts.boxes[0].caption, kAppTitle);
  }
}

// The widget is a pair: a description whose dllName is w.dll, and that file in Res\Dll. The scan
// at start-up must list it once.
TEST(FormCreate, HidesWindowsStartsTimerAndScans) {
  FakeHost h;
  h.files.Put("C:\\APP\\Res\\Dll\\w.dll", "MZ");
  h.files.Put("C:\\APP\\plugins\\W\\FRIMLET.ini", "[Info]\nName=W\ndllName=w.dll\n");
  test::RunProgramMain(h.p, "C:\\App\\Lumifold.exe", {});
  EXPECT_EQ(h.p.app.MainWindowHandle, h.application.mainWindow);
  EXPECT_EQ(h.tray.hint, "Lumifold 1.2  (Build 511) ");
  // at() throws for a handle that was neither shown nor hidden, so a missing hide call fails the
  // test instead of reading as false.
  EXPECT_FALSE(h.windows.shown.at(h.application.appWindow));
  EXPECT_FALSE(h.windows.shown.at(h.application.mainWindow));
  ASSERT_EQ(h.application.timers.size(), 1u);
  EXPECT_EQ(h.application.timers[0].second, 50u);
  EXPECT_EQ(h.p.lists.InstalledPluginList.size(), 1u);
  EXPECT_EQ(h.p.app.TaskbarMessage, 0xC123u);
  EXPECT_TRUE(h.tray.visible);
}

// FormCloseQuery hides the window and refuses the close by returning false. The handle is set by
// hand because the form is built here without the start-up that would fill it in.
TEST(Form, CloseOnlyHidesAndTimerTrims) {
  FakeHost h;
  TfrmMainLMF form(h.p);
  h.p.app.MainWindowHandle = 0xB0;
  EXPECT_FALSE(form.FormCloseQuery());
  EXPECT_FALSE(h.windows.shown.at(0xB0));
  form.tmAlarmTimer();
  form.tmAlarmTimer();
  EXPECT_EQ(h.process.trims, 2);
}

// What the window procedures, the tray's and hot keys' windows and the
// options window's loop do with an error that escapes a handler.
TEST(Form, AnErrorThatEscapesAHandlerIsShownByTheTopLevelHandler) {
  // The second case throws an int, which carries no message text, so the handler has to fall back
  // to its fixed sentence.
  struct Case {
    std::function<void()> fail;
    const char* text;
  } const cases[] = {{[] { throw std::runtime_error("disk full"); }, "disk full"},
                     {[] { throw 42; }, "An unknown error occurred."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FakeHost h;
    TfrmMainLMF form(h.p);
    try {
      c.fail();
    } catch (...) {
      // The handler is given only the form and must take the error from the exception in flight,
      // so it has to be called while a catch block is active.
      HandleEscapedError(form);
    }
    ASSERT_EQ(h.prompts.boxes.size(), 1u);
    EXPECT_EQ(h.prompts.boxes[0].text, c.text);
    EXPECT_EQ(h.prompts.boxes[0].caption, "Lumifold 1.2  (Build 511) ");
  }
}

}  // namespace
}  // namespace lmf
