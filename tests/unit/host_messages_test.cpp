// The host window's messages: the copy-data payload, the shutdown and save
// messages, the photos' requests, and the download that a request starts.
#include <gtest/gtest.h>

#include <atomic>

#include <stdexcept>

#include "ipc/UntGetNetFileThread.h"
#include "ipc/host_messages.h"
#include "settings/config.h"
#include "settings/ini_file.h"
#include "settings/message_boxes.h"
#include "tests/fakes/fakes.h"
#include "widgets/running_photos.h"

namespace lmf {
namespace {

using test::FakeHost;
using test::FakeWidgetLibraries;

// The fixture's curThemeName, Default.lmfTheme, leads to this file, so ThemeCount() reads what a
// settings save wrote for the current theme.
constexpr char kTheme[] = "C:\\APP\\Themes\\Default.lmfTheme";
constexpr char kConfig[] = "C:\\APP\\config.ini";
constexpr WindowHandle kMain = 0xB0;
// Lies in 0xC000 to 0xFFFF, the range from which Windows hands out registered message numbers, so
// it cannot coincide with a fixed WM_ constant.
constexpr unsigned kTaskbar = 0xC123;

TEST(ExtractTagValue, Cases) {
  struct Case {
    const char* text;
    const char* value;
  } const cases[] = {
      {"<hd>123</hd>", "123"},
      {"x<hd> 1 2 </hd>y", " 1 2 "},           // blanks kept
      {"<hd></hd>", ""},
      {"<hd>12", ""},                          // no closing tag
      {"</hd>5<hd>7</hd>", "7"},               // closing tag before the opening one
      {"<hd>1<hd>2</hd>", "1<hd>2"},           // first opening tag wins
      {"<hd>1</hd><hd>2</hd>", "1"},
      {"<HD>1</HD>", ""},                      // tags are case-sensitive
      {"<hd>1</HD></hd>", "1</HD>"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The closing tag counts from the opening one onward, and the text between them comes back
    // untouched. A missing or misspelt tag gives an empty string, the same answer as an empty
    // value, so callers cannot tell the two apart.
    EXPECT_EQ(ExtractTagValue(c.text, "<hd>", "</hd>"), c.value);
  }
}

TEST(CopyDataText, StopsAtTheFirstZeroAndNeverReadsPastCbData) {
  // Nothing follows 'd', so a reader that trusted a terminator over the count would run off the
  // array.
  const char bytes[] = {'a', 'b', '\0', 'c', 'd'};
  EXPECT_EQ(CopyDataText(bytes, 5), "ab");
  EXPECT_EQ(CopyDataText(bytes, 2), "ab");
  EXPECT_EQ(CopyDataText(bytes, 1), "a");
  EXPECT_EQ(CopyDataText(bytes + 3, 2), "cd");  // no terminator: cbData bounds it
  EXPECT_EQ(CopyDataText(bytes, 0), "");
  // A null pointer gives empty text even with a count of 10, so the pointer must be checked before
  // the count is used.
  EXPECT_EQ(CopyDataText(nullptr, 10), "");
}

TEST(ParseDownloadRequest, TagsInAnyOrderAndTheCallbackFlagDefault) {
  struct Case {
    const char* text;
    WindowHandle wnd;
    const char* file;
    const char* url;
    std::int32_t flag;
  } const cases[] = {
      {"<hd>4660</hd><filepath>C:\\a.xml</filepath><rssurl>http://h/x</rssurl><callbackflag>7</callbackflag>",
       4660, "C:\\a.xml", "http://h/x", 7},
      {"junk<callbackflag>-3</callbackflag><rssurl>http://h/x</rssurl>mid<filepath>f</filepath><hd>9</hd>", 9,
       "f", "http://h/x", -3},
      {"<hd>9</hd><rssurl>u</rssurl>", 9, "", "u", 0},                           // no flag, no file
      {"<hd>9</hd><callbackflag>ten</callbackflag>", 9, "", "", 0},              // flag not a number
      {"<hd>9</hd><callbackflag>99999999999</callbackflag>", 9, "", "", 0},      // flag too large
      {"<hd> 12 </hd>", 12, "", "", 0},
      {"<hd>$10</hd>", 16, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The window value alone makes a request: "<hd> 12 </hd>" carries neither address nor path and
    // still passes.
    ASSERT_TRUE(IsDownloadRequest(c.text));
    DownloadRequest r = ParseDownloadRequest(c.text);
    EXPECT_EQ(r.notifyWnd, c.wnd);
    EXPECT_EQ(r.filePath, c.file);
    EXPECT_EQ(r.url, c.url);
    // The flag is forgiving where the window value is not. A missing, non-numeric or too large
    // flag (99999999999 is beyond the 32-bit limit of 2147483647) becomes 0, while a bad window
    // value throws, as the next test shows.
    EXPECT_EQ(r.callbackFlag, c.flag);
  }
  // A negative number turns back into a handle the way the system widens it.
  EXPECT_EQ(ParseDownloadRequest("<hd>-2</hd>").notifyWnd, static_cast<WindowHandle>(-2));
}

TEST(ParseDownloadRequest, BadWindowValueNamesTheValue) {
  // The message quotes the value found between the tags, not the whole text. 4294967296 is 2 to
  // the power 32, the first number that no longer fits in 32 bits.
  const std::pair<const char*, const char*> cases[] = {
      {"<hd>abc</hd>", "'abc' is not a valid integer value"},
      {"<hd></hd>", "'' is not a valid integer value"},
      {"<hd>12", "'' is not a valid integer value"},  // no closing tag: no value
      {"<hd>1.5</hd>", "'1.5' is not a valid integer value"},
      {"<hd>4294967296</hd>", "'4294967296' is not a valid integer value"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      ParseDownloadRequest(text);
      // Reached when nothing was thrown. ADD_FAILURE records the failure without leaving the test,
      // so the remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // The std::string makes this a comparison of text; two plain char pointers would be compared
      // by address.
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// Each test gets a new fixture and with it a new FakeHost, so files, photos and recorded calls do
// not carry over from one test to the next.
class HostMessages : public ::testing::Test {
 protected:
  HostMessages() {
    h.p.app.MainWindowHandle = kMain;
    h.p.app.TaskbarMessage = kTaskbar;
    h.p.cfg.curThemeName = "Default.lmfTheme";
    h.files.MakeFolder("C:\\APP\\Themes");
    // The icon starts out visible so that a message which hides it leaves a difference to check.
    h.tray.visible = true;
  }
  // Starts a photo of a freshly installed widget; returns its position.
  void RunPhoto(const std::string& name) {
    TPluginDllInfo w;
    w.IniPath = "C:\\APP\\plugins\\" + name + "\\FRIMLET.ini";
    w.DllName = name + ".dll";
    w.DllPath = "C:\\APP\\Res\\Dll\\" + w.DllName;
    w.Name = name;
    // The ini file and the TPluginDllInfo must name the same DLL, and the fake library is
    // registered under that DLL's full path, so that adding the photo finds it.
    h.files.Put(w.IniPath, "[Info]\r\nName=" + name + "\r\ndllName=" + w.DllName + "\r\n");
    h.widgets.Add(w.DllPath);
    h.p.photos.Add(w, 200, 200);
  }
  // Takes the place of the window procedure. The taskbar message has a number known only at run
  // time, so it is compared first and everything else goes to HostMessage. The result says whether
  // the message was handled.
  bool Send(unsigned msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) {
    if (h.p.messages.IsTaskbarCreated(msg)) {
      h.p.messages.TaskbarCreated();
      return true;
    }
    return h.p.messages.HostMessage(msg, wParam, lParam);
  }
  // Passes size() bytes, which leaves out the string's own terminator. Tests that want a zero
  // inside the counted data append '\0' themselves.
  void CopyData(const std::string& bytes) { h.p.messages.HostCopyData(bytes.data(), bytes.size()); }
  // A renumbering calls this export once per running photo, so two photos renumbered once give 2.
  size_t Renumbered() const { return h.widgets.CallsOf(Export::ChangePluginListNum).size(); }
  // The default of -1 keeps a missing entry apart from a saved count of 0.
  int ThemeCount() const { return IniFile(h.files.Get(kTheme)).ReadInteger("Info", "NumberOfFrimlet", -1); }

  FakeHost h;
};

TEST_F(HostMessages, DownloadRequestStartsOneThreadWithTheRequest) {
  CopyData(std::string("<rssurl>http://h/f</rssurl><hd>77</hd><filepath>C:\\f.txt</filepath>") + '\0');
  ASSERT_EQ(h.downloads.started.size(), 1u);
  EXPECT_EQ(h.downloads.started[0].notifyWnd, 77u);
  EXPECT_EQ(h.downloads.started[0].url, "http://h/f");
  EXPECT_EQ(h.downloads.started[0].filePath, "C:\\f.txt");
  EXPECT_EQ(h.downloads.started[0].callbackFlag, 0);
  EXPECT_TRUE(h.prompts.boxes.empty());

  // A thread that cannot be started drops the request without a word.
  h.downloads.startResult = false;
  CopyData("<hd>1</hd>");
  // The fake records the attempt even though it reports failure, hence 2 and not 1.
  EXPECT_EQ(h.downloads.started.size(), 2u);
  EXPECT_TRUE(h.prompts.boxes.empty());
}

TEST_F(HostMessages, BadWindowValueStartsNoDownload) {
  // The parsing error leaves HostCopyData as an exception, before a thread is asked for.
  EXPECT_THROW(CopyData("<hd>abc</hd><rssurl>http://h/f</rssurl>"), std::runtime_error);
  EXPECT_TRUE(h.downloads.started.empty());
}

TEST_F(HostMessages, InstallNoticeOfAnExistingFileRescansAndTellsTheUser) {
  h.files.Put("C:\\APP\\Res\\Dll\\w.dll", "MZ");
  h.files.Put("C:\\APP\\plugins\\W\\FRIMLET.ini", "[Info]\r\nName=W\r\ndllName=w.dll\r\n");
  CopyData(std::string("C:\\APP\\plugins\\W\\FRIMLET.ini") + '\0');
  // The list was empty before, so the one entry comes from the rescan that the notice set off.
  EXPECT_EQ(h.p.lists.InstalledPluginList.size(), 1u);
  ASSERT_EQ(h.prompts.boxes.size(), 1u);
  const auto& box = h.prompts.boxes[0];
  EXPECT_EQ(box.text, "Photo skin install succeed.");
  EXPECT_EQ(box.caption, kAppTitle);
  EXPECT_EQ(box.flags, win::kMbIconInformation | win::kMbOk | win::kMbTopmost);
  EXPECT_EQ(box.owner, BoxOwner::Application);
}

TEST_F(HostMessages, InstallNoticeOfAMissingFileDoesNothing) {
  // A complete widget lies ready here, so a rescan would find it. The empty list at the end
  // therefore proves that none took place.
  h.files.Put("C:\\APP\\Res\\Dll\\w.dll", "MZ");
  h.files.Put("C:\\APP\\plugins\\W\\FRIMLET.ini", "[Info]\r\nName=W\r\ndllName=w.dll\r\n");
  // A folder is no file either.
  for (std::string bytes : {std::string("C:\\APP\\nothing.ini") + '\0', std::string("C:\\APP\\plugins\\W") + '\0',
                            std::string(1, '\0'), std::string()}) {
    CopyData(bytes);
  }
  // The name is cut at cbData: "C:\APP\plugins\W\FRIMLET.in" does not exist.
  const std::string full = "C:\\APP\\plugins\\W\\FRIMLET.ini";
  h.p.messages.HostCopyData(full.data(), full.size() - 1);
  EXPECT_TRUE(h.prompts.boxes.empty());
  EXPECT_TRUE(h.p.lists.InstalledPluginList.empty());
  EXPECT_TRUE(h.downloads.started.empty());
}

TEST_F(HostMessages, TaskbarCreatedSavesWithoutRenumberingStopsEveryPhotoAndEnds) {
  RunPhoto("A");
  RunPhoto("B");
  EXPECT_TRUE(Send(kTaskbar));
  EXPECT_FALSE(h.tray.visible);
  EXPECT_TRUE(h.files.Has(kConfig));
  EXPECT_EQ(ThemeCount(), 2);  // saved before the photos were stopped
  // Every photo is about to be stopped, so this path saves without handing out new numbers;
  // QueryEndSession and the save-and-hide message do renumber.
  EXPECT_EQ(Renumbered(), 0u);
  EXPECT_EQ(h.widgets.CallsOf(Export::ExitPlugin).size(), 2u);
  EXPECT_TRUE(h.p.photos.List().empty());
  EXPECT_EQ(h.process.terminateRequests, 1);
}

TEST_F(HostMessages, TaskbarMessageNumberZeroNeverMatches) {
  // Zero is what registering a window message returns on failure, and it is also the number of
  // WM_NULL. If it matched, a harmless empty message would shut the host down.
  h.p.app.TaskbarMessage = 0;
  EXPECT_FALSE(Send(0));
  EXPECT_EQ(h.process.terminateRequests, 0);
  EXPECT_TRUE(h.tray.visible);
}

TEST_F(HostMessages, FailedSettingsSaveKeepsTheHostAsItWas) {
  RunPhoto("A");
  const std::string themeBefore = h.files.Get(kTheme);
  // Spelled in lower case, unlike kConfig: the failing names have to match whatever capitals the
  // written path has.
  h.files.failWrites.insert("c:\\app\\config.ini");
  // Both messages run against the same host. The second pass works because the first left the
  // icon, the theme file and the photo as they were, which the checks below confirm.
  for (unsigned msg : {kTaskbar, unsigned{WM_HOST_SAVEANDHIDE}}) {
    SCOPED_TRACE(msg);
    EXPECT_THROW(Send(msg), SaveError);
    EXPECT_TRUE(h.tray.visible);
    // The config write must fail before the theme file is touched, otherwise the two files would
    // describe different states.
    EXPECT_EQ(h.files.Get(kTheme), themeBefore);
    EXPECT_EQ(h.p.photos.List().size(), 1u);
    EXPECT_EQ(h.process.terminateRequests, 0);
  }
}

TEST_F(HostMessages, QueryEndSessionSavesWithRenumberingAndAnswersTrue) {
  RunPhoto("A");
  RunPhoto("B");
  // The answer 1 is TRUE, which lets Windows go on ending the session; 0 would object to it.
  EXPECT_EQ(h.p.messages.QueryEndSession(), 1);
  EXPECT_TRUE(h.files.Has(kConfig));
  EXPECT_EQ(Renumbered(), 2u);
  EXPECT_EQ(h.process.terminateRequests, 1);
  // The photos end with the process, not here.
  EXPECT_TRUE(h.widgets.CallsOf(Export::ExitPlugin).empty());
  EXPECT_EQ(h.p.photos.List().size(), 2u);
}

TEST_F(HostMessages, QueryEndSessionIsAnsweredTrueEvenWhenTheSaveFails) {
  RunPhoto("A");
  h.files.failWrites.insert("c:\\app\\config.ini");
  // Here the save error does not escape as it does for the other messages. It is turned into an
  // error box, and the answer stays 1 so that a full or locked disk cannot hold up the end of the
  // session.
  EXPECT_EQ(h.p.messages.QueryEndSession(), 1);
  ASSERT_EQ(h.prompts.boxes.size(), 1u);
  // Masking leaves the icon bits to compare, so the box's other flags are free to differ.
  EXPECT_EQ(h.prompts.boxes[0].flags & win::kMbIconError, win::kMbIconError);
  EXPECT_EQ(Renumbered(), 0u);  // the handling ended at the failed save
}

TEST_F(HostMessages, ShowWindowReachesTheSystemOnlyForAClosingParent) {
  struct Case {
    std::uintptr_t wParam;
    std::intptr_t lParam;
    bool passedOn;
  } const cases[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 1, true}, {1, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wParam << "," << c.lParam);
    // ShowWindowRequest returns true when the host has dealt with the message itself, hence the
    // negation. Status 1 is SW_PARENTCLOSING and 3 is SW_PARENTOPENING. Status 1 alone is not
    // enough: the row 0,1 stays with the host because the show flag is zero.
    EXPECT_EQ(ShowWindowRequest(c.wParam != 0, static_cast<int>(c.lParam)), !c.passedOn);
  }
}

TEST_F(HostMessages, LosingActivationPutsTheMainWindowOnTopAndPassesOn) {
  h.p.messages.ActivateApp(true);
  // Gaining activation must not raise the window; the single entry checked below belongs to the
  // call with false.
  EXPECT_TRUE(h.windows.broughtToTop.empty());
  h.p.messages.ActivateApp(false);
  EXPECT_EQ(h.windows.broughtToTop, std::vector<WindowHandle>{kMain});
  // Raised without taking the foreground back from the program in front.
  EXPECT_TRUE(h.windows.activatedByRaise.empty());
}


TEST_F(HostMessages, TrayAndRefreshMessages) {
  // Undoes the fixture's visible icon, so that the message has something to change.
  h.tray.visible = false;
  EXPECT_TRUE(Send(WM_HOST_SHOWTRAYICON));
  EXPECT_TRUE(h.tray.visible);

  h.files.Put("C:\\APP\\Res\\Dll\\w.dll", "MZ");
  h.files.Put("C:\\APP\\plugins\\W\\FRIMLET.ini", "[Info]\r\nName=W\r\ndllName=w.dll\r\n");
  EXPECT_TRUE(Send(WM_HOST_REFRESHWIDGETS));
  EXPECT_EQ(h.p.lists.InstalledPluginList.size(), 1u);

  // This number counts as handled whatever its parameters are, yet changes nothing the test can
  // see.
  EXPECT_TRUE(Send(WM_HOST_RESERVED, 5, 6));
  EXPECT_TRUE(h.prompts.boxes.empty());
  EXPECT_TRUE(h.tray.visible);
}

TEST_F(HostMessages, SaveAndHideSavesRenumbersAndHidesTheTrayIcon) {
  RunPhoto("A");
  EXPECT_TRUE(Send(WM_HOST_SAVEANDHIDE));
  EXPECT_TRUE(h.files.Has(kConfig));
  EXPECT_EQ(Renumbered(), 1u);
  EXPECT_FALSE(h.tray.visible);
  // Unlike the taskbar message, which saves too, this one leaves the photos running and does not
  // ask the process to end.
  EXPECT_EQ(h.p.photos.List().size(), 1u);
  EXPECT_EQ(h.process.terminateRequests, 0);
}

TEST_F(HostMessages, PostedCloseRequestRemovesThePhotoAtOnce) {
  RunPhoto("A");
  RunPhoto("B");
  // A photo's number is 100 plus its position in the list: 100 means A at position 0, and 101
  // would mean B.
  EXPECT_TRUE(Send(WM_HOST_CLOSEPHOTO, 100));
  ASSERT_EQ(h.p.photos.List().size(), 1u);
  EXPECT_EQ(h.p.photos.List()[0]->Name, "B");
  // No photo code is running, so the removal happens inside the call and needs no wake-up.
  EXPECT_TRUE(h.windows.posted.empty());
}

TEST_F(HostMessages, SentCloseRequestWaitsUntilTheSenderHasReturned) {
  RunPhoto("A");
  // Stands for a request sent from inside a photo's own code. Removing the photo now would end it
  // while that code still has to return, so the request is kept and a message posted instead.
  h.windows.photoCodeRunning = true;
  EXPECT_TRUE(Send(WM_HOST_CLOSEPHOTO, 100, 0));
  EXPECT_EQ(h.p.photos.List().size(), 1u);
  EXPECT_TRUE(h.widgets.CallsOf(Export::ExitPlugin).empty());
  ASSERT_EQ(h.windows.posted.size(), 1u);
  EXPECT_EQ(h.windows.posted[0].wnd, kMain);
  EXPECT_EQ(h.windows.posted[0].msg, WM_HOST_CLOSEPHOTO);
  // The wake-up carries this marker in place of a photo number. It means "look through the waiting
  // requests", so it stays valid if numbers change while it sits in the queue.
  EXPECT_EQ(h.windows.posted[0].wParam, kWakePendingCloses);

  // The wake-up comes back from the queue and is handled then.
  h.windows.photoCodeRunning = false;
  EXPECT_TRUE(Send(WM_HOST_CLOSEPHOTO, kWakePendingCloses, 0));
  EXPECT_TRUE(h.p.photos.List().empty());
}

// A waiting request belongs to the photo that asked, not to its number: the
// photos around it may be renumbered meanwhile, and it is carried out once.
TEST_F(HostMessages, WaitingCloseRemovesTheAskingPhotoOnceWhateverItsNumberBecomes) {
  RunPhoto("A");
  RunPhoto("B");
  RunPhoto("C");
  h.windows.photoCodeRunning = true;
  EXPECT_TRUE(Send(WM_HOST_CLOSEPHOTO, 101));
  EXPECT_TRUE(Send(WM_HOST_CLOSEPHOTO, 101));  // asked twice
  // The second request finds the photo already waiting and adds no second wake-up.
  EXPECT_EQ(h.windows.posted.size(), 1u);
  // The wake-up may arrive in a loop that is not ours (the photo's message
  // box): the photo stays until its code has returned, without a new post.
  EXPECT_TRUE(Send(WM_HOST_CLOSEPHOTO, kWakePendingCloses));
  EXPECT_EQ(h.p.photos.List().size(), 3u);
  EXPECT_EQ(h.windows.posted.size(), 1u);

  h.windows.photoCodeRunning = false;
  EXPECT_TRUE(Send(WM_HOST_CLOSEPHOTO, 100));  // A goes at once; B becomes 0
  // Two are left, B among them: closing A directly does not carry out B's waiting request along
  // the way.
  ASSERT_EQ(h.p.photos.List().size(), 2u);
  h.p.messages.RunPendingCloses();  // the main window's timer
  ASSERT_EQ(h.p.photos.List().size(), 1u);
  // B asked as 101, but after A's removal position 1 belongs to C. A request kept by number would
  // have removed C; this one followed B to position 0.
  EXPECT_EQ(h.p.photos.List()[0]->Name, "C");
  h.p.messages.RunPendingCloses();
  EXPECT_TRUE(Send(WM_HOST_CLOSEPHOTO, kWakePendingCloses));
  EXPECT_EQ(h.p.photos.List().size(), 1u);
  // One call for A and one for B. The later wake-ups found nothing waiting and ended no further
  // photo.
  EXPECT_EQ(h.widgets.CallsOf(Export::ExitPlugin).size(), 2u);
}

// A photo removed another way while its request waits is not looked for again.
TEST_F(HostMessages, WaitingCloseOfAPhotoRemovedMeanwhileIsDropped) {
  RunPhoto("A");
  RunPhoto("B");
  h.windows.photoCodeRunning = true;
  EXPECT_TRUE(Send(WM_HOST_CLOSEPHOTO, 100));
  h.windows.photoCodeRunning = false;
  h.p.photos.Remove(0);
  h.p.photos.Changed();
  // The request disappears along with its photo, so there is no entry left for a later run to
  // follow.
  EXPECT_TRUE(!h.p.photos.AnyWaitingToClose());
  h.p.messages.RunPendingCloses();
  ASSERT_EQ(h.p.photos.List().size(), 1u);
  // B now stands at position 0, where the asking photo was, and must survive the run.
  EXPECT_EQ(h.p.photos.List()[0]->Name, "B");
}

TEST_F(HostMessages, CloneRequestStartsACopy) {
  RunPhoto("A");
  EXPECT_TRUE(Send(WM_HOST_CLONEPHOTO, 100));
  ASSERT_EQ(h.p.photos.List().size(), 2u);
  // The copy goes to the end of the list under the same name, so the original keeps position 0 and
  // its number 100.
  EXPECT_EQ(h.p.photos.List()[1]->Name, "A");
}

// A scripted network and file: what GetNetFile asked for, and in what order.
class FakeNet : public NetTransfer {
 public:
  bool OpenSession(const std::string& agent) override {
    // The later entries begin with a blank, so the calls add up to one line that a test can
    // compare in order.
    log += "session(" + agent + ")";
    return sessionOk;
  }
  bool OpenAddress(const std::string& url) override {
    log += " open(" + url + ")";
    return addressOk;
  }
  int StatusCode() override { return status; }
  bool CreateLocalFile(const std::string& path) override {
    log += " create(" + path + ")";
    fileCreated = createOk;
    return createOk;
  }
  bool Read(char* buffer, std::size_t size, std::size_t& got) override {
    // Noted before the failure check, so refused reads and the final empty read are counted as
    // well.
    readSizes.push_back(size);
    // Counts successful reads: 1 lets one block through and breaks the second. The default of -1
    // is never reached.
    if (reads == failReadAt) return false;
    // Once the body is used up this gives 0 bytes with a true result, which is how the end of the
    // data differs from a broken read.
    std::size_t n = std::min(size, body.size() - offset);
    std::copy(body.begin() + static_cast<long>(offset), body.begin() + static_cast<long>(offset + n), buffer);
    offset += n;
    got = n;
    ++reads;
    return true;
  }
  bool Write(const char* data, std::size_t size) override {
    // A write that would pass the limit is refused whole. With 35000, the first 32768 bytes go in,
    // and the next 7232 would make 40000, so the file stays at 32768.
    if (file.size() + size > writeLimit) return false;
    file.append(data, size);
    return true;
  }
  bool LocalVolumeSpace(std::uint64_t& free, std::uint64_t& total) override {
    ++spaceAsked;
    if (!spaceKnown) return false;
    // Free space shrinks as the file grows, as on a real volume. The comparison comes first
    // because an unsigned subtraction below zero would wrap to a huge number.
    free = freeSpace > file.size() ? freeSpace - file.size() : 0;
    total = totalSpace;
    return true;
  }
  bool Close() override {
    log += " close";
    return closeOk;
  }

  std::string body, file, log;
  bool spaceKnown = true;
  // 100 GiB free lies far above the 1 GiB reserve, so tests that do not set these values are not
  // stopped for lack of space.
  std::uint64_t freeSpace = std::uint64_t{100} << 30, totalSpace = std::uint64_t{500} << 30;
  int spaceAsked = 0;
  bool sessionOk = true, addressOk = true, createOk = true, closeOk = true, fileCreated = false;
  int status = 200;
  int reads = 0, failReadAt = -1;
  std::size_t offset = 0, writeLimit = static_cast<std::size_t>(-1);
  std::vector<std::size_t> readSizes;
};

TEST(GetNetFile, CopiesTheWholeBodyIn32KBlocks) {
  FakeNet net;
  net.body = std::string(70000, 'x');
  // A different last byte makes a lost or misplaced tail show up in the comparison.
  net.body[69999] = 'z';
  EXPECT_TRUE(GetNetFile(net, "http://h/big", "C:\\f"));
  EXPECT_EQ(net.file, net.body);
  EXPECT_EQ(net.log, "session(Agent) open(http://h/big) create(C:\\f) close");
  for (std::size_t s : net.readSizes) EXPECT_EQ(s, 32768u);
  // 70000 bytes are 32768 + 32768 + 4464, and the fourth read returns nothing.
  EXPECT_EQ(net.readSizes.size(), 4u);  // three blocks and the end
}

TEST(GetNetFile, FailureTable) {
  struct Case {
    const char* what;
    void (*arrange)(FakeNet&);
    bool result;
    bool fileCreated;
    // Bytes left in the file. The 40000-byte body comes as 32768 and then 7232, so whatever stops
    // the second block leaves 32768. With 35000 above the reserve, 2232 remain after the first
    // block, too few for the second.
    std::size_t fileBytes;
  } const cases[] = {
      {"empty body", [](FakeNet&) {}, true, true, 0},
      {"no session", [](FakeNet& n) { n.sessionOk = false; }, false, false, 0},
      {"address fails", [](FakeNet& n) { n.addressOk = false; }, false, false, 0},
      {"bad request", [](FakeNet& n) { n.status = 400; }, false, false, 0},
      {"not found", [](FakeNet& n) { n.status = 404; }, false, false, 0},
      {"server error", [](FakeNet& n) { n.status = 500; }, false, false, 0},
      {"redirect followed", [](FakeNet& n) { n.status = 399; }, true, true, 40000},
      {"not HTTP", [](FakeNet& n) { n.status = 0; }, true, true, 40000},
      {"file cannot be made", [](FakeNet& n) { n.createOk = false; }, false, false, 0},
      {"read breaks off", [](FakeNet& n) { n.failReadAt = 1; }, false, true, 32768},
      {"write fails", [](FakeNet& n) { n.writeLimit = 35000; }, false, true, 32768},
      {"close fails", [](FakeNet& n) { n.closeOk = false; }, false, true, 40000},
      // The volume keeps its reserve: 1 GiB, or 5 % of a small one.
      {"reserve reached", [](FakeNet& n) { n.freeSpace = (std::uint64_t{1} << 30) + 35000; }, false, true, 32768},
      {"reserve kept", [](FakeNet& n) { n.freeSpace = (std::uint64_t{1} << 30) + 40000; }, true, true, 40000},
      {"5 % of a small volume", [](FakeNet& n) {
         // 5 % of 10 GiB is 512 MiB, less than 1 GiB, so the smaller figure is the reserve. The
         // free space exceeds it by exactly the body's 40000 bytes, which shows that ending right
         // on the reserve is allowed.
         n.totalSpace = std::uint64_t{10} << 30;
         n.freeSpace = (std::uint64_t{512} << 20) + 40000;
       }, true, true, 40000},
      {"space unknown", [](FakeNet& n) { n.spaceKnown = false; }, true, true, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeNet net;
    // The row is picked out by its label, so renaming "empty body" would give it a body and break
    // its expected 0 bytes.
    if (std::string(c.what) != "empty body") net.body = std::string(40000, 'b');
    c.arrange(net);
    // A status of 400 or more fails before the local file is made; 399 and 0, the value for
    // addresses without HTTP, go through.
    EXPECT_EQ(GetNetFile(net, "http://h/x", "C:\\f"), c.result);
    EXPECT_EQ(net.fileCreated, c.fileCreated);
    // After a failure the part already written stays in the file; removing it is left to the
    // caller, as FetchBounded does.
    EXPECT_EQ(net.file.size(), c.fileBytes);
    // Whatever was opened is closed again.
    if (net.log.find("open(") != std::string::npos) EXPECT_NE(net.log.find("close"), std::string::npos);
  }
}

// A download that never ends stops at the reserve, asking the volume only
// now and then, not for every block.
TEST(GetNetFile, AnEndlessDownloadStopsAtTheReserve) {
  FakeNet net;
  net.body = std::string(std::size_t{64} << 20, 'e');  // stands in for "for ever"
  net.totalSpace = std::uint64_t{1} << 30;              // reserve: 5 %, 51.2 MiB
  // 60 MiB less the reserve leaves about 8.8 MiB to write, some 281 blocks, so the body of 64 MiB
  // can never fit.
  net.freeSpace = std::uint64_t{60} << 20;
  EXPECT_FALSE(GetNetFile(net, "http://h/endless", "C:\\f"));
  // What is left must lie between the reserve and one block more: the download neither eats into
  // the reserve nor gives up early.
  EXPECT_LE(net.freeSpace - net.file.size(), DownloadReserve(net.totalSpace) + kDownloadBlockSize);
  EXPECT_GE(net.freeSpace - net.file.size(), DownloadReserve(net.totalSpace));
  // Asking for every block would make roughly 281 calls, so the bound of 20 shows that the answer
  // is reused over many blocks.
  EXPECT_LT(net.spaceAsked, 20);
  EXPECT_NE(net.log.find("close"), std::string::npos);
}

// The gallery's downloads: cut at their bound, stopped when asked, and their
// file removed after a failure.
TEST(FetchBounded, CutStopAndRemove) {
  struct Case {
    const char* what;
    std::size_t body, maxBytes;
    bool stop, readFails;
    bool result;
    std::size_t fileBytes;
  } const cases[] = {
      {"shorter than the bound", 40000, 40001, false, false, true, 40000},
      {"exactly the bound", 40000, 40000, false, false, true, 40000},
      {"cut at the bound", 100000, 40001, false, false, true, 40001},
      {"stopped", 40000, 40001, true, false, false, 0},
      {"read breaks off", 40000, 40001, false, true, false, 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeNet net;
    test::FakeFiles files;
    files.Put("C:\\APP\\package\\x.download~", "partial");  // what the transfer's file stands for
    net.body = std::string(c.body, 'b');
    if (c.readFails) net.failReadAt = 1;
    std::atomic<bool> stop{c.stop};
    // Reaching the bound counts as success. With 100000 bytes and a bound of 40001, the second
    // block is cut to 7233, since 32768 + 7233 = 40001.
    EXPECT_EQ(FetchBounded(net, files, "http://h/x", "C:\\APP\\package\\x.download~", c.maxBytes, stop), c.result);
    EXPECT_EQ(net.file.size(), c.fileBytes);
    // The file survives exactly when the fetch succeeded, so a stopped or broken download leaves
    // no partial file under this name.
    EXPECT_EQ(files.Has("C:\\APP\\package\\x.download~"), c.result);
    EXPECT_NE(net.log.find("close"), std::string::npos);
  }
}

TEST(TGetNetFileThread, ReportsTheCallbackFlagOnSuccessAnd19OnFailure) {
  struct Case {
    std::int32_t flag;
    bool ok;
    // 19 is the failure report. A request whose own flag is 19 gets the same number on success, so
    // its sender cannot tell the outcomes apart. The flag -1 is widened with its sign, which sets
    // every bit.
    std::uintptr_t wParam;
  } const cases[] = {{5, true, 5}, {0, true, 0}, {5, false, 19}, {19, true, 19},
                     {-1, true, static_cast<std::uintptr_t>(-1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    DownloadRequest r;
    r.notifyWnd = 0x123;
    r.callbackFlag = c.flag;
    r.url = "http://h/x";
    r.filePath = "C:\\f";
    FakeNet net;
    net.addressOk = c.ok;
    std::vector<std::pair<WindowHandle, std::uintptr_t>> reports;
    TGetNetFileThread(r).Execute(net, [&](WindowHandle w, std::uintptr_t wp) { reports.push_back({w, wp}); });
    // Success and failure both give exactly one report, so the asking window is not left waiting.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, 0x123u);
    EXPECT_EQ(reports[0].second, c.wParam);
  }
}

// The thread goes on without a window that is gone, and says so to the trace.
TEST(TGetNetFileThread, ADroppedReportIsTraced) {
  DownloadRequest r;
  r.url = "http://h/x";
  r.filePath = "C:\\f";
  FakeNet net;
  std::vector<std::string> lines;
  TGetNetFileThread thread(r, [&](const std::string& line) { lines.push_back(line); });
  // The reporter's exception must end inside Execute: one that leaves a thread's function ends the
  // whole process.
  EXPECT_NO_THROW(thread.Execute(net, [](WindowHandle, std::uintptr_t) { throw std::runtime_error("window gone"); }));
  // The trace line ends with the exception's own text, which keeps the cause on record although
  // the report itself is given up.
  EXPECT_EQ(lines, std::vector<std::string>{"Lumifold: Telling the asking window that its download is done failed "
                                            "and was passed over: window gone"});
}

}  // namespace
}  // namespace lmf
