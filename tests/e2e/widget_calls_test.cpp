// The widget DLL contract with real DLLs: what the host passes to a photo,
// and how it survives photos that lack exports, fail or fault.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/lumifold_widget.h"
#include "tests/e2e/e2e_util.h"

// The Win32 widget library port is also driven directly, so that every
// export meets every kind of fault, including those the host's user
// interface has no test trigger for.
#include "adapters/win32/win32_ports.h"
#include "widgets/plugin_calls.h"

namespace lmf::e2e {
namespace {

using LogLine = WidgetCall;

// Every line of the test widget's log beside Res\Dll\<stem>.dll.
std::vector<LogLine> ReadLog(const AppFolder& app, const std::string& stem) {
  return ReadWidgetLog(app, "Res\\Dll\\" + stem + ".log");
}

std::vector<LogLine> CallsOf(const AppFolder& app, const std::string& stem, const std::string& call) {
  return CallsNamed(ReadLog(app, stem), call);
}

// Waits until the log holds at least `count` lines of `call`.
bool WaitForCalls(const AppFolder& app, const std::string& stem, const std::string& call, size_t count,
                  int ms = 10000) {
  for (int waited = 0; waited <= ms; waited += 20) {
    if (CallsOf(app, stem, call).size() >= count) return true;
    Sleep(20);
  }
  return false;
}

// No box of the host within `ms`.
bool NoBoxFor(const HostProcess& host, int ms) {
  MessageBoxInfo box;
  return !host.WaitForMessageBox(box, ms);
}

struct Photo {
  std::string name;     // its widget folder and Name
  std::string dll;      // file name in Res\Dll\ (stem + ".dll")
  std::string variant;  // test widget build
};

std::string Stem(const std::string& dll) { return dll.substr(0, dll.find_last_of('.')); }

// Installs the widgets and writes Themes\Default.lmfTheme with the photos in order.
void MakeTheme(const AppFolder& app, const std::vector<Photo>& photos) {
  std::string theme = "[Info]\r\nAuthor=tester\r\nNumberOfFrimlet=" + std::to_string(photos.size()) + "\r\n\r\n";
  for (size_t i = 0; i < photos.size(); ++i) {
    const Photo& ph = photos[i];
    if (!app.Exists("Res\\Dll\\" + ph.dll)) app.CopyFromBuild("test-widgets\\" + ph.variant + ".dll", "Res\\Dll\\" + ph.dll);
    app.Write("plugins\\" + ph.name + "\\FRIMLET.ini",
              "[Info]\r\nName=" + ph.name + "\r\nAuthor=tests\r\nNotes=a|b\r\nVersion=101\r\ndllName=" + ph.dll +
                  "\r\n");
    theme += "[frimlet-" + std::to_string(i) + "]\r\nWidgetIniPath=plugins\\" + ph.name + "\\FRIMLET.ini\r\nName=" +
             ph.name + "\r\ndllName=" + ph.dll + "\r\n\r\n";
  }
  app.Write("Themes\\Default.lmfTheme", theme);
}

std::string Num(const void* p) { return std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(p))); }

void Post(HWND wnd, UINT msg, WPARAM wParam) { ASSERT_TRUE(PostMessageA(wnd, msg, wParam, 0)); }

// ---- Through the running host ---------------------------------------------

TEST(WidgetCalls, InitPluginReceivesTheTenArgumentsAndEachInstanceLoadsTheDll) {
  AppFolder app("init-args");
  MakeTheme(app, {{"Clock", "clock.dll", "test_widget"}, {"Clock", "clock.dll", "test_widget"}});
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitForCalls(app, "clock", "InitPlugin", 2));

  const std::string appDir = Upper(app.Dir());
  char sdkToken[33] = {};
  ASSERT_TRUE(LmfComputeHostToken(appDir.c_str(), sdkToken));
  auto inits = CallsOf(app, "clock", "InitPlugin");
  ASSERT_EQ(inits.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& f = inits[static_cast<size_t>(i)].args;
    EXPECT_EQ(f.at("AppHandle"), Num(GetWindow(main, GW_OWNER)));
    EXPECT_EQ(f.at("HostWnd"), Num(main));
    EXPECT_EQ(f.at("AppPath"), appDir);
    EXPECT_EQ(f.at("IniPath"), appDir + "plugins\\Clock\\FRIMLET.ini");
    EXPECT_EQ(f.at("Token").size(), 32u);
    EXPECT_EQ(f.at("Token"), sdkToken);
    EXPECT_EQ(f.at("Token"), f.at("SdkToken"));
    EXPECT_EQ(f.at("Index"), std::to_string(i));
    EXPECT_EQ(f.at("IsNew"), "0");
    EXPECT_EQ(f.at("Left"), "200");
    EXPECT_EQ(f.at("Top"), "200");
    EXPECT_EQ(f.at("ThemeName"), "Default.lmfTheme");
  }
  // One DLL, two loads: it is mapped once and leaves only with the last photo.
  EXPECT_EQ(CallsOf(app, "clock", "DLL_PROCESS_ATTACH").size(), 1u);
  Post(main, WM_HOST_CLOSEPHOTO, 100);
  ASSERT_TRUE(WaitForCalls(app, "clock", "ExitPlugin", 1));
  ASSERT_TRUE(HostAnswers(main));  // the removal is over
  EXPECT_TRUE(CallsOf(app, "clock", "DLL_PROCESS_DETACH").empty());
  Post(main, WM_HOST_CLOSEPHOTO, 100);
  ASSERT_TRUE(WaitForCalls(app, "clock", "DLL_PROCESS_DETACH", 1));
  auto exits = CallsOf(app, "clock", "ExitPlugin");
  ASSERT_EQ(exits.size(), 2u);
  EXPECT_EQ(exits[0].args.at("PluginID"), "1");
  EXPECT_EQ(exits[0].args.at("Removing"), "1");
  EXPECT_EQ(exits[1].args.at("PluginID"), "2");
  EXPECT_TRUE(host.Running());
}

TEST(WidgetCalls, MissingExportsAreNamedInTheirMessages) {
  AppFolder app("missing-exports");
  MakeTheme(app, {{"NoInit", "noinit.dll", "test_widget_noinit"}, {"NoExit", "noexit.dll", "test_widget_noexit"}});
  HostProcess host = app.Start();
  MessageBoxInfo box;
  ASSERT_TRUE(host.WaitForMessageBox(box));
  EXPECT_EQ(box.caption, "Information");
  EXPECT_EQ(box.text, "Start plugin failed \"NoInit\" ");
  DismissMessageBox(box);
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitForCalls(app, "noexit", "InitPlugin", 1));

  Post(main, WM_HOST_CLOSEPHOTO, 101);  // remove NoExit
  ASSERT_TRUE(host.WaitForMessageBox(box));
  EXPECT_EQ(box.caption, "Information");
  EXPECT_EQ(box.text, "Start plugin failed2 \"NoExit\" ");
  DismissMessageBox(box);
  // The library is freed all the same.
  EXPECT_TRUE(WaitForCalls(app, "noexit", "DLL_PROCESS_DETACH", 1));
  EXPECT_TRUE(host.Running());
}

TEST(WidgetCalls, InitFailureIsReportedAndItsResultKeptAsPluginId) {
  AppFolder app("init-fails");
  app.Write("Res\\Dll\\clock.cfg", "[InitPlugin]\r\nResult=-1\r\n");
  MakeTheme(app, {{"Clock", "clock.dll", "test_widget"}});
  HostProcess host = app.Start();
  MessageBoxInfo box;
  ASSERT_TRUE(host.WaitForMessageBox(box));
  EXPECT_EQ(box.caption, "Information");
  EXPECT_EQ(box.text, "Init plugin failed \"Clock\" ");
  DismissMessageBox(box);
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);

  Post(main, WM_HOST_SAVEANDHIDE, 0);  // renumbers the photos
  ASSERT_TRUE(WaitForCalls(app, "clock", "ChangePluginListNum", 1));
  EXPECT_EQ(CallsOf(app, "clock", "ChangePluginListNum")[0].args.at("PluginID"), "-1");
  Post(main, WM_HOST_CLOSEPHOTO, 100);
  ASSERT_TRUE(WaitForCalls(app, "clock", "ExitPlugin", 1));
  EXPECT_EQ(CallsOf(app, "clock", "ExitPlugin")[0].args.at("PluginID"), "-1");
}

TEST(WidgetCalls, PhotoThatSendsItsCloseRequestIsRemovedAndTheHostRunsOn) {
  AppFolder app("close-by-send");
  app.Write("Res\\Dll\\clock.cfg", "[Actions]\r\nCloseAfterMs=1500\r\nCloseMode=send\r\n");
  MakeTheme(app, {{"Clock", "clock.dll", "test_widget"}});
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitForCalls(app, "clock", "DLL_PROCESS_DETACH", 1));
  ASSERT_EQ(CallsOf(app, "clock", "ExitPlugin").size(), 1u);
  EXPECT_EQ(CallsOf(app, "clock", "ExitPlugin")[0].args.at("Removing"), "1");
  // The theme is rewritten without the photo's section, and the host runs on.
  EXPECT_TRUE(WaitFor([&] {
    const std::string theme = app.Read("Themes\\Default.lmfTheme");
    return theme.find("NumberOfFrimlet=0") != std::string::npos && theme.find("[frimlet-0]") == std::string::npos;
  })) << app.Read("Themes\\Default.lmfTheme");
  EXPECT_TRUE(HostAnswers(main));
  EXPECT_TRUE(host.Running());
}

// The second photo asks after the first has gone and it has become photo 0:
// each request removes its own photo, once, after its window procedure has
// returned, and the DLL the two shared is unloaded with nobody inside it.
TEST(WidgetCalls, CloseRequestsSentAcrossARenumberingEachRemoveTheirOwnPhotoOnce) {
  AppFolder app("close-twice");
  app.Write("Res\\Dll\\clock.cfg", "[Actions]\r\nCloseAfterMs=1000\r\nCloseStepMs=1500\r\nCloseMode=send\r\n");
  MakeTheme(app, {{"Clock", "clock.dll", "test_widget"}, {"Clock", "clock.dll", "test_widget"}});
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitForCalls(app, "clock", "DLL_PROCESS_DETACH", 1));
  const auto asks = CallsOf(app, "clock", "AskClose");
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(asks[1].args.at("Index"), "0");  // renumbered before it asked
  const auto exits = CallsOf(app, "clock", "ExitPlugin");
  ASSERT_EQ(exits.size(), 2u);
  EXPECT_EQ(exits[0].args.at("PluginID"), asks[0].args.at("PluginID"));
  EXPECT_EQ(exits[1].args.at("PluginID"), asks[1].args.at("PluginID"));
  EXPECT_TRUE(HostAnswers(main));
  EXPECT_TRUE(host.Running());
  EXPECT_NE(app.Read("Themes\\Default.lmfTheme").find("NumberOfFrimlet=0"), std::string::npos);
}

// A close request that arrives while the photo runs a modal loop of its own
// waits until the loop has returned into the photo and out of it.
TEST(WidgetCalls, APostedCloseWaitsUntilThePhotosOwnBoxIsClosed) {
  struct Case {
    const char* name;
    const char* text;  // the box's text
  };
  for (const Case c : {Case{"settings dialog", "Test widget settings"}, Case{"message box", "Test widget box"}}) {
    SCOPED_TRACE(c.name);
    AppFolder app("close-in-box");
    app.Write("Res\\Dll\\clock.cfg", "[Actions]\r\nConfigBox=1\r\n");
    MakeTheme(app, {{"Clock", "clock.dll", "test_widget"}});
    HostProcess host = app.Start();
    HWND main = host.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForCalls(app, "clock", "InitPlugin", 1));
    if (std::string(c.name) == "settings dialog") {
      HWND config = FindChild(main, "Button", "Config");
      ASSERT_NE(config, nullptr);
      PostMessageA(main, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(config), BN_CLICKED), reinterpret_cast<LPARAM>(config));
    } else {
      HWND photo = nullptr;
      ASSERT_TRUE(WaitFor([&] { return (photo = FindProcessWindow(host.pid(), "LmfTestWidget", false)) != nullptr; }));
      PostMessageA(photo, WM_APP + 13, 0, 0);
    }
    MessageBoxInfo box;
    ASSERT_TRUE(host.WaitForMessageBox(box));
    ASSERT_EQ(box.text, c.text);
    Post(main, WM_HOST_CLOSEPHOTO, 100);
    Post(main, WM_HOST_CLOSEPHOTO, 100);
    EXPECT_FALSE(WaitForCalls(app, "clock", "ExitPlugin", 1, 1500)) << "stopped under its own box";
    DismissMessageBox(box);
    ASSERT_TRUE(WaitForCalls(app, "clock", "DLL_PROCESS_DETACH", 1));
    EXPECT_EQ(CallsOf(app, "clock", "ExitPlugin").size(), 1u);
    EXPECT_TRUE(HostAnswers(main));
    EXPECT_TRUE(host.Running());
  }
}

const char* const kFaultKinds[] = {"av", "div0", "stack", "cpp", "raise"};

// The text of the test widget's C++ exception as the host reports it. A
// 32-bit widget with its own copy of the unwinder cannot pass the exception
// on: it ends in abort(), and the text is lost.
std::string CppFaultText(const char* where) {
#if defined(_WIN64)
  return std::string("test widget threw in ") + where;
#else
  (void)where;
  return "C++ exception";
#endif
}

TEST(WidgetCalls, FaultInInitPluginStartsThePhotoWithIdZero) {
  for (const char* kind : kFaultKinds) {
    SCOPED_TRACE(kind);
    AppFolder app(std::string("init-fault-") + kind);
    app.Write("Res\\Dll\\clock.cfg", std::string("[InitPlugin]\r\nFault=") + kind + "\r\n");
    // Two photos: a second fault of the same kind right after the first is
    // caught too (a stack overflow must leave the guard page restored).
    MakeTheme(app, {{"Clock", "clock.dll", "test_widget"}, {"Clock", "clock.dll", "test_widget"}});
    HostProcess host = app.Start();
    HWND main = host.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForCalls(app, "clock", "Fault", 2));
    EXPECT_TRUE(NoBoxFor(host, 500));
    EXPECT_TRUE(host.Running());

    // The photos count as running, with PluginID 0.
    app.Write("Res\\Dll\\clock.cfg", "");
    Post(main, WM_HOST_SAVEANDHIDE, 0);
    ASSERT_TRUE(WaitForCalls(app, "clock", "ChangePluginListNum", 2));
    for (const LogLine& l : CallsOf(app, "clock", "ChangePluginListNum")) EXPECT_EQ(l.args.at("PluginID"), "0");
  }
}

TEST(WidgetCalls, FaultInExitPluginIsIgnoredAndThePhotoRemoved) {
  for (const char* kind : kFaultKinds) {
    SCOPED_TRACE(kind);
    AppFolder app(std::string("exit-fault-") + kind);
    app.Write("Res\\Dll\\clock.cfg", std::string("[ExitPlugin]\r\nFault=") + kind + "\r\n");
    MakeTheme(app, {{"Clock", "clock.dll", "test_widget"}, {"Other", "other.dll", "test_widget"}});
    HostProcess host = app.Start();
    HWND main = host.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForCalls(app, "other", "InitPlugin", 1));
    Post(main, WM_HOST_CLOSEPHOTO, 100);
    ASSERT_TRUE(WaitForCalls(app, "clock", "Fault", 1));
    EXPECT_TRUE(NoBoxFor(host, 500));
    EXPECT_TRUE(host.Running());
    // The other photo moved up to number 0.
    ASSERT_TRUE(WaitForCalls(app, "other", "ChangePluginListNum", 1));
    EXPECT_EQ(CallsOf(app, "other", "ChangePluginListNum")[0].args.at("NewIndex"), "0");
  }
}

TEST(WidgetCalls, FaultInChangePluginListNumReachesTheErrorHandler) {
  for (const char* kind : {"av", "stack", "cpp", "raise"}) {
    SCOPED_TRACE(kind);
    AppFolder app(std::string("renumber-fault-") + kind);
    app.Write("Res\\Dll\\clock.cfg", std::string("[ChangePluginListNum]\r\nFault=") + kind + "\r\n");
    MakeTheme(app, {{"Clock", "clock.dll", "test_widget"}});
    HostProcess host = app.Start();
    HWND main = host.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForCalls(app, "clock", "InitPlugin", 1));
    Post(main, WM_HOST_SAVEANDHIDE, 0);
    MessageBoxInfo box;
    ASSERT_TRUE(host.WaitForMessageBox(box));
    EXPECT_EQ(box.caption, "Lumifold 1.2  (Build 511) ");
    if (std::string(kind) == "av") EXPECT_NE(box.text.find("Access violation at address"), std::string::npos);
    if (std::string(kind) == "stack") EXPECT_NE(box.text.find("Stack overflow"), std::string::npos);
    if (std::string(kind) == "cpp") EXPECT_EQ(box.text, CppFaultText("ChangePluginListNum"));
    if (std::string(kind) == "raise") EXPECT_EQ(box.text.rfind("External exception E0ABC001 at address", 0), 0u);
    DismissMessageBox(box);
    // The loop goes on: the host still answers and removes the photo.
    app.Write("Res\\Dll\\clock.cfg", "");
    Post(main, WM_HOST_CLOSEPHOTO, 100);
    ASSERT_TRUE(WaitForCalls(app, "clock", "ExitPlugin", 1));
    EXPECT_TRUE(host.Running());
  }
}

TEST(WidgetCalls, AFaultThePhotoHandlesItselfGoesUnnoticed) {
  AppFolder app("own-handler");
  app.Write("Res\\Dll\\clock.cfg",
            "[InitPlugin]\r\nFault=own\r\nResult=42\r\n[ChangePluginListNum]\r\nFault=own\r\n");
  MakeTheme(app, {{"Clock", "clock.dll", "test_widget"}});
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitForCalls(app, "clock", "Handled", 1));
  Post(main, WM_HOST_SAVEANDHIDE, 0);  // renumbers the photos
  ASSERT_TRUE(WaitForCalls(app, "clock", "Handled", 2));
  EXPECT_TRUE(NoBoxFor(host, 500));
  // The host kept InitPlugin's result as the photo's ID.
  ASSERT_TRUE(WaitForCalls(app, "clock", "ChangePluginListNum", 1));
  EXPECT_EQ(CallsOf(app, "clock", "ChangePluginListNum")[0].args.at("PluginID"), "42");
  EXPECT_TRUE(host.Running());
}

// ---- The library port, export by export --------------------------------------

class WidgetLibrary : public ::testing::Test {
 protected:
  WidgetLibrary() : app("direct-calls") {
    app.CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\w.dll");
    app.CopyFromBuild("test-widgets\\test_widget_noinit.dll", "Res\\Dll\\noinit.dll");
    args.appPath = Upper(app.Dir());
    args.iniPath = args.appPath + "plugins\\W\\FRIMLET.ini";
    args.token = "t";
    args.themeName = "Default.lmfTheme";
    args.left = args.top = 200;
  }
  void Configure(const std::string& cfg) { app.Write("Res\\Dll\\w.cfg", cfg); }
  CallResult Invoke(ModuleHandle m, Export e) {
    return e == Export::InitPlugin ? libs.Init(m, args) : libs.Call(m, e, 5, 1);
  }

  AppFolder app;
  win32::Win32WidgetLibraries libs;
  InitArgs args;
};

const Export kExports[] = {Export::InitPlugin,         Export::ExitPlugin,         Export::ConfigPlugin,
                           Export::MaskPlugin,         Export::AlphaOutPlugin,     Export::ChangePluginListNum,
                           Export::SetPluginAppActive, Export::SetPluginAppDeActive};

TEST_F(WidgetLibrary, EveryKindOfFaultInEveryExportComesBackAsText) {
  ModuleHandle m = libs.Load(app.Path("Res\\Dll\\w.dll"));
  ASSERT_NE(m, 0u);
  const auto& exports = kExports;
  struct Kind {
    const char* kind;
    std::string expected;  // the start of the text
  };
  const Kind kinds[] = {{"av", "Access violation at address "},
                        {"div0", "Division by zero at address "},
                        {"stack", "Stack overflow at address "},
                        {"cpp", CppFaultText("")},
                        {"raise", "External exception E0ABC001 at address "}};
  for (Export e : exports) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(ExportName(e)) + " " + k.kind);
      Configure(std::string("[") + ExportName(e) + "]\r\nFault=" + k.kind + "\r\n");
      CallResult r = Invoke(m, e);
      EXPECT_EQ(r.kind, CallResult::Fault);
      EXPECT_EQ(r.fault.rfind(k.expected, 0), 0u) << r.fault;
      if (k.kind == std::string("av") || k.kind == std::string("div0"))
        EXPECT_NE(r.fault.find(" in module w.dll"), std::string::npos) << r.fault;
      if (k.kind == std::string("cpp")) EXPECT_EQ(r.fault, CppFaultText(ExportName(e)));
    }
    // The next call into the same DLL works as if nothing had happened.
    Configure("");
    EXPECT_EQ(Invoke(m, e).kind, CallResult::Ok) << ExportName(e);
  }
  EXPECT_NO_THROW(libs.Free(m));
}

// A widget that guards its own risky code sees its fault first, handles it
// and returns as usual: the host gets the result and no fault.
TEST_F(WidgetLibrary, AFaultTheWidgetHandlesItselfIsNoFault) {
  ModuleHandle m = libs.Load(app.Path("Res\\Dll\\w.dll"));
  ASSERT_NE(m, 0u);
  for (Export e : kExports) {
    SCOPED_TRACE(ExportName(e));
    Configure(std::string("[") + ExportName(e) + "]\r\nFault=own\r\nResult=7\r\n");
    CallResult r = Invoke(m, e);
    EXPECT_EQ(r.kind, CallResult::Ok) << r.fault;
    if (e == Export::InitPlugin || e == Export::ConfigPlugin || e == Export::MaskPlugin ||
        e == Export::AlphaOutPlugin)
      EXPECT_EQ(r.value, 7);
  }
  auto handled = CallsOf(app, "w", "Handled");
  ASSERT_EQ(handled.size(), std::size(kExports));
  for (const LogLine& l : handled) EXPECT_EQ(l.args.at("Returned"), "1");
  EXPECT_NO_THROW(libs.Free(m));
}

TEST_F(WidgetLibrary, ResultsArgumentsAndMissingExports) {
  ModuleHandle m = libs.Load(app.Path("Res\\Dll\\w.dll"));
  ModuleHandle noInit = libs.Load(app.Path("Res\\Dll\\noinit.dll"));
  ASSERT_NE(m, 0u);
  ASSERT_NE(noInit, 0u);
  EXPECT_EQ(libs.Load(app.Path("Res\\Dll\\absent.dll")), 0u);

  Configure("[InitPlugin]\r\nResult=-1\r\n[ConfigPlugin]\r\nResult=7\r\n[AlphaOutPlugin]\r\nResult=3\r\n");
  args.index = 4;
  args.isNew = true;
  EXPECT_EQ(libs.Init(m, args).value, -1);
  EXPECT_EQ(libs.Call(m, Export::ConfigPlugin, 9, 0).value, 7);
  EXPECT_EQ(libs.Call(m, Export::AlphaOutPlugin, 9, 255).value, 3);
  EXPECT_EQ(libs.Call(m, Export::MaskPlugin, 9, 1).value, 0);
  libs.Call(m, Export::ExitPlugin, 9, 0);
  auto init = CallsOf(app, "w", "InitPlugin");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].args["Index"], "4");
  EXPECT_EQ(init[0].args["IsNew"], "1");
  EXPECT_EQ(CallsOf(app, "w", "AlphaOutPlugin")[0].args["Level"], "255");
  EXPECT_EQ(CallsOf(app, "w", "MaskPlugin")[0].args["ShowCase"], "1");
  EXPECT_EQ(CallsOf(app, "w", "ExitPlugin")[0].args["Removing"], "0");

  EXPECT_EQ(libs.Init(noInit, args).kind, CallResult::Missing);
  EXPECT_EQ(libs.Call(noInit, Export::ConfigPlugin, 1, 0).kind, CallResult::Ok);
  libs.Free(noInit);
  libs.Free(m);
}

// The loader fails the load of a widget whose DllMain faults; one whose
// DllMain handles its own fault loads.
TEST_F(WidgetLibrary, LoadingAWidgetWhoseDllMainFaults) {
  app.CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\attach.dll");
  app.Write("Res\\Dll\\attach.cfg", "[DllMain]\r\nAttachFault=own\r\n");
  ModuleHandle m = libs.Load(app.Path("Res\\Dll\\attach.dll"));
  EXPECT_NE(m, 0u);
  EXPECT_EQ(CallsOf(app, "attach", "Handled").size(), 1u);
  if (m) libs.Free(m);
  app.Write("Res\\Dll\\attach.cfg", "[DllMain]\r\nAttachFault=av\r\n");
  EXPECT_EQ(libs.Load(app.Path("Res\\Dll\\attach.dll")), 0u);
  EXPECT_EQ(CallsOf(app, "attach", "Fault").size(), 2u);
}

TEST_F(WidgetLibrary, FaultWhileFreeingComesBackAsAFault) {
  Configure("[DllMain]\r\nDetachFault=av\r\n");
  ModuleHandle m = libs.Load(app.Path("Res\\Dll\\w.dll"));
  ASSERT_NE(m, 0u);
  const CallResult freed = libs.Free(m);
  EXPECT_EQ(freed.kind, CallResult::Fault);
  EXPECT_NE(freed.fault.find("Access violation"), std::string::npos) << freed.fault;
  // The guard is still in working order afterwards.
  Configure("[ConfigPlugin]\r\nFault=div0\r\n");
  ModuleHandle again = libs.Load(app.Path("Res\\Dll\\noinit.dll"));
  ASSERT_NE(again, 0u);
  app.Write("Res\\Dll\\noinit.cfg", "[ConfigPlugin]\r\nFault=div0\r\n");
  EXPECT_EQ(libs.Call(again, Export::ConfigPlugin, 1, 0).kind, CallResult::Fault);
}

}  // namespace
}  // namespace lmf::e2e
