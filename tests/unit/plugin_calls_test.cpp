// The host's side of the widget contract: what each wrapper passes, and how
// it reacts to a missing export, a failure result, a fault, or a failed guard.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "sdk/lumifold_token.h"
#include "settings/message_boxes.h"
#include "tests/fakes/fakes.h"
#include "widgets/plugin_calls.h"

namespace lmf {
namespace {

using test::FakeHost;
using test::FakeWidgetLibraries;

// Pins down how the host calls the exports of a widget DLL. Rig builds a fake host with one
// installed widget; the start tests drive Start directly, while WrapperCalls starts the widget
// first and then runs the rows of the Wrappers table through the same situations. The fakes record
// calls and boxes as they happen, so the loops over the table clear those records or replace the
// prepared results before the next row, or the counts would mix.
constexpr char kIni[] = "C:\\APP\\plugins\\Clock\\FRIMLET.ini";
constexpr char kDll[] = "C:\\APP\\Res\\Dll\\clock.dll";

// A host with one installed widget "Clock" and its record.
struct Rig {
  Rig() {
    host.p.app.MainWindowHandle = 0xB0;
    host.p.cfg.curThemeName = "Garden.lmfTheme";
    host.files.Put(kIni, "[Info]\r\nName=Clock\r\n");
    // Points at the fake's own entry for the DLL, so a test can still change results, faults or
    // missing exports after the rig is built.
    dll = &host.widgets.Add(kDll);
    info.Name = "Clock";
    info.IniPath = kIni;
    info.DllPath = kDll;
  }
  Host& p() { return host.p; }
  std::vector<std::string> Boxes() const { return host.prompts.Texts(); }

  FakeHost host;
  FakeWidgetLibraries::Dll* dll = nullptr;
  TPluginDllInfo info;
};

// Rig is a plain struct and not a fixture itself, because StartPluginReactions builds a new one
// per row.
class PluginCalls : public ::testing::Test, public Rig {};

TEST(HostToken, HashesUpperCasedDigestOfAppDirAndDateWithThePhrase) {
  // sizeof counts the closing NUL, so 14 means 13 characters. The strlen check below adds that no
  // NUL sits inside the phrase, which sizeof alone would not show.
  static_assert(sizeof LMF_TOKEN_PHRASE == 14, "the phrase is 13 characters");
  EXPECT_EQ(std::strlen(LMF_TOKEN_PHRASE), 13u);
  FakeHost host;
  host.system.date = "15.12.2026";
  // The fake digest shows what was hashed: the inner digest is upper-cased
  // before the phrase is appended.
  EXPECT_EQ(host.p.photos.HostToken(), std::string("md5(MD5(C:\\APP\\15.12.2026)") + LMF_TOKEN_PHRASE + ")");
}

TEST_F(PluginCalls, StartPluginPassesTheTenArgumentsAndKeepsTheResult) {
  // A positive InitPlugin result is the photo's id and not an error: 7 ends up in PluginID without
  // a box. For the wrappers further down, a result of 1 is already a failure where the result is
  // read.
  dll->results[Export::InitPlugin] = 7;
  p().photos.Start(info, 3, true, 220, 180);

  // Must be an ASSERT: the next line reads element 0.
  ASSERT_EQ(host.widgets.CallsOf(Export::InitPlugin).size(), 1u);
  const InitArgs a = host.widgets.CallsOf(Export::InitPlugin)[0].init;
  EXPECT_EQ(a.appHandle, host.application.appWindow);
  EXPECT_EQ(a.hostWnd, 0xB0u);
  EXPECT_EQ(a.appPath, "C:\\APP\\");
  EXPECT_EQ(a.iniPath, kIni);
  EXPECT_EQ(a.token, p().photos.HostToken());
  EXPECT_EQ(a.index, 3);
  EXPECT_TRUE(a.isNew);
  EXPECT_EQ(a.left, 220);
  EXPECT_EQ(a.top, 180);
  EXPECT_EQ(a.themeName, "Garden.lmfTheme");
  EXPECT_NE(info.DllHandle.Handle(), 0u);
  EXPECT_EQ(info.PluginID, 7);
  EXPECT_TRUE(Boxes().empty());
}

// The rows follow the course of a start. A missing file ends it silently, a failed load ends it
// with an "Error" box, and trouble after the load leaves the library in place, with an
// "Information" box unless InitPlugin faulted.
TEST_F(PluginCalls, StartPluginReactions) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> arrange;
    bool loaded;
    // Compared only in rows where the library was loaded and InitPlugin was there to be called.
    std::int32_t pluginId;
    std::string box, caption;
  };
  const Case cases[] = {
      {"no DLL file", [](Rig& t) { t.host.files.Remove(kDll); }, false, 0, "", ""},
      {"no FRIMLET.ini", [](Rig& t) { t.host.files.Remove(kIni); }, false, 0, "", ""},
      {"load fails", [](Rig& t) { t.dll->loadFails = true; }, false, 0, "Load plugin failed \"Clock\" ",
       "Error"},
      {"no InitPlugin", [](Rig& t) { t.dll->missing.insert(Export::InitPlugin); }, true, 0,
       "Start plugin failed \"Clock\" ", "Information"},
      {"InitPlugin fails", [](Rig& t) { t.dll->results[Export::InitPlugin] = -1; }, true, -1,
       "Init plugin failed \"Clock\" ", "Information"},
      {"InitPlugin faults", [](Rig& t) { t.dll->faults[Export::InitPlugin] = "Access violation"; }, true, 0,
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig per row, since arrange removes files or spoils the DLL and a shared one would
    // carry that into the next row.
    Rig t;
    t.info.PluginID = 55;  // a stale value must not survive a start that reaches InitPlugin
    c.arrange(t);
    t.p().photos.Start(t.info, 0, false, 200, 200);
    EXPECT_EQ(t.info.DllHandle.Handle() != 0, c.loaded);
    // The library stays loaded whatever InitPlugin did; it is freed when the photo stops.
    EXPECT_EQ(t.host.widgets.loaded.size(), c.loaded ? 1u : 0u);
    EXPECT_EQ(t.host.widgets.frees, 0);
    // A box text beginning with "Start" marks the row without InitPlugin, where the id is left
    // unchecked. The fault row has an empty box text, so it is checked: the stale 55 has to become
    // 0.
    if (c.loaded && c.box.rfind("Start", 0) != 0) EXPECT_EQ(t.info.PluginID, c.pluginId);
    if (c.box.empty()) {
      EXPECT_TRUE(t.Boxes().empty());
    } else {
      ASSERT_EQ(t.Boxes().size(), 1u);
      EXPECT_EQ(t.host.prompts.boxes[0].text, c.box);
      EXPECT_EQ(t.host.prompts.boxes[0].caption, c.caption);
    }
  }
}

TEST_F(PluginCalls, EachInstanceOfOneDllLoadsItOnceMore) {
  // Built from the description part alone, so the second record has the same name and paths but
  // gets a handle of its own when it starts.
  TPluginDllInfo second(static_cast<const WidgetDescription&>(info));
  p().photos.Start(info, 0, false, 200, 200);
  p().photos.Start(second, 1, false, 200, 200);
  EXPECT_EQ(host.widgets.loads, 2);
  EXPECT_NE(info.DllHandle.Handle(), second.DllHandle.Handle());
  auto inits = host.widgets.CallsOf(Export::InitPlugin);
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[0].init.index, 0);
  EXPECT_EQ(inits[1].init.index, 1);
}

// The "Init plugin failed" box waits in a message loop, where a close request
// of this very photo may destroy its record: nothing touches it afterwards.
TEST_F(PluginCalls, RecordRemovedWhileTheFailureBoxWaitsIsNotTouched) {
  dll->results[Export::InitPlugin] = -1;
  // Held by a unique_ptr so that the box hook can destroy the record while Start is still running
  // with a reference to it.
  auto owned = std::make_unique<TPluginDllInfo>(static_cast<const WidgetDescription&>(info));
  TPluginDllInfo* rec = owned.get();
  host.prompts.onBox = [&](const test::FakePrompts::Box&) { owned.reset(); };
  p().photos.Start(*rec, 0, false, 200, 200);
  // Also proves that the hook ran, so the record really was gone when Start carried on after the
  // box.
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Init plugin failed \"Clock\" "});
}

// One row per wrapper: how it is called and how it reacts.
struct Wrapper {
  const char* name;
  Export e;
  std::function<void(Host&, TPluginDllInfo&)> call;
  std::int32_t arg;          // the value the export must receive after PluginID
  std::string missingBox;    // "" = silently skipped
  std::string failBox;       // box for a result of 1; "" = result not read
  bool faultThrows;          // else caught and ignored
  bool guardsIni;            // skipped when FRIMLET.ini is gone
};

// Reading a row, with ExitPlugin as the example: true must arrive as 1, a missing export shows the
// "failed2" box, the result is not read, a fault is swallowed, and without FRIMLET.ini the export
// is not called.
const std::vector<Wrapper>& Wrappers() {
  static const std::vector<Wrapper> rows = {
      {"ExitPlugin", Export::ExitPlugin, [](Host& p, TPluginDllInfo& i) { p.photos.Exit(i, true); }, 1,
       "Start plugin failed2 \"Clock\" ", "", false, true},
      {"ConfigPlugin", Export::ConfigPlugin, [](Host& p, TPluginDllInfo& i) { p.photos.Configure(i); }, 0,
       "Start plusin failed3 \"Clock\" ", "Config plugin failed \"Clock\" ", true, true},
      {"MaskPlugin", Export::MaskPlugin, [](Host& p, TPluginDllInfo& i) { p.photos.ShowCase(i, true); }, 1, "",
       "Show case failed \"Clock\" ", true, true},
      {"AlphaOutPlugin", Export::AlphaOutPlugin,
       [](Host& p, TPluginDllInfo& i) { p.photos.AlphaOut(i, 255); }, 255, "Start plusin failed3 \"Clock\" ",
       "Exit plugin failed \"Clock\" ", true, false},
      {"ChangePluginListNum", Export::ChangePluginListNum,
       [](Host& p, TPluginDllInfo& i) { p.photos.TellNumber(i, 4); }, 4, "", "", true, true},
      {"SetPluginAppActive", Export::SetPluginAppActive,
       [](Host& p, TPluginDllInfo& i) { p.photos.TellActive(i); }, 0, "", "", false, false},
      {"SetPluginAppDeActive", Export::SetPluginAppDeActive,
       [](Host& p, TPluginDllInfo& i) { p.photos.TellInactive(i); }, 0, "", "", false, false},
  };
  return rows;
}

class WrapperCalls : public PluginCalls {
 protected:
  WrapperCalls() {
    // A real start gives the record a live module handle, without which the wrappers call nothing.
    // What the start left is then wiped: prepared results go, the id becomes a recognisable 42,
    // and the recorded calls are dropped so that a count of 1 means the wrapper's own call.
    p().photos.Start(info, 0, false, 200, 200);
    dll->results.clear();
    info.PluginID = 42;
    host.widgets.calls.clear();
  }
};

TEST_F(WrapperCalls, SuccessPassesPluginIdAndValueWithoutBox) {
  for (const Wrapper& w : Wrappers()) {
    SCOPED_TRACE(w.name);
    host.widgets.calls.clear();
    // ExitPlugin is the first row and the later rows still expect the same module, so Exit must
    // not unload the library.
    w.call(p(), info);
    ASSERT_EQ(host.widgets.calls.size(), 1u);
    const auto& c = host.widgets.calls[0];
    EXPECT_EQ(c.e, w.e);
    EXPECT_EQ(c.module, info.DllHandle.Handle());
    // The active and inactive notices are checked for neither id nor value, and ConfigPlugin for
    // no value; the 0 in their rows is never compared.
    if (w.e != Export::SetPluginAppActive && w.e != Export::SetPluginAppDeActive) EXPECT_EQ(c.pluginId, 42);
    if (w.e != Export::ConfigPlugin && w.e != Export::SetPluginAppActive && w.e != Export::SetPluginAppDeActive)
      EXPECT_EQ(c.arg, w.arg);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(WrapperCalls, BooleansArriveAsZeroOrOne) {
  // The table passes true to both wrappers, so this is the other half. Exit is called first and is
  // therefore entry 0.
  p().photos.Exit(info, false);
  p().photos.ShowCase(info, false);
  ASSERT_EQ(host.widgets.calls.size(), 2u);
  EXPECT_EQ(host.widgets.calls[0].arg, 0);
  EXPECT_EQ(host.widgets.calls[1].arg, 0);
}

TEST_F(WrapperCalls, MissingExport) {
  for (const Wrapper& w : Wrappers()) {
    SCOPED_TRACE(w.name);
    host.prompts.boxes.clear();
    // Assigning replaces the whole set, so the export of the previous row is available again.
    dll->missing = {w.e};
    EXPECT_NO_THROW(w.call(p(), info));
    if (w.missingBox.empty()) {
      EXPECT_TRUE(Boxes().empty());
    } else {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(host.prompts.boxes[0].text, w.missingBox);
      EXPECT_EQ(host.prompts.boxes[0].caption, "Information");
      EXPECT_EQ(host.prompts.boxes[0].flags, win::kMbIconInformation | win::kMbOk);
    }
  }
}

TEST_F(WrapperCalls, FailureResult) {
  for (const Wrapper& w : Wrappers()) {
    SCOPED_TRACE(w.name);
    host.prompts.boxes.clear();
    dll->results = {{w.e, 1}};
    EXPECT_NO_THROW(w.call(p(), info));
    if (w.failBox.empty()) {
      EXPECT_TRUE(Boxes().empty());
    } else {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(host.prompts.boxes[0].text, w.failBox);
      EXPECT_EQ(host.prompts.boxes[0].caption, "Information");
    }
    // Negative results are failures too, not just 1.
    host.prompts.boxes.clear();
    dll->results = {{w.e, -3}};
    w.call(p(), info);
    EXPECT_EQ(Boxes().size(), w.failBox.empty() ? 0u : 1u);
  }
}

TEST_F(WrapperCalls, FaultInsideTheCall) {
  for (const Wrapper& w : Wrappers()) {
    SCOPED_TRACE(w.name);
    dll->faults = {{w.e, "Access violation at address 0x1234 in module clock.dll"}};
    // A throwing wrapper must hand on the widget's message unchanged. ADD_FAILURE does not leave
    // the test, so the remaining rows still run.
    if (w.faultThrows) {
      try {
        w.call(p(), info);
        ADD_FAILURE() << "no WidgetFault";
      } catch (const WidgetFault& f) {
        EXPECT_STREQ(f.what(), "Access violation at address 0x1234 in module clock.dll");
      }
    } else {
      EXPECT_NO_THROW(w.call(p(), info));
    }
  }
  // No wrapper shows a box for a fault, not even those that throw: telling the user is left to the
  // caller.
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(WrapperCalls, WidgetFolderGone) {
  host.files.Remove(kIni);
  for (const Wrapper& w : Wrappers()) {
    SCOPED_TRACE(w.name);
    host.widgets.calls.clear();
    host.prompts.boxes.clear();
    w.call(p(), info);
    // AlphaOutPlugin and the two active notices do not look at FRIMLET.ini, so they still reach
    // the widget: one call against none for the others.
    EXPECT_EQ(host.widgets.calls.size(), w.guardsIni ? 0u : 1u);
    // Only the settings tell the user that the widget is gone; the other guarded wrappers skip the
    // call silently.
    if (w.e == Export::ConfigPlugin) {
      ASSERT_EQ(host.prompts.boxes.size(), 1u);
      const auto& b = host.prompts.boxes[0];
      EXPECT_EQ(b.text, "This plugin is not exists,you would delete it in \"Manage Photo\".");
      EXPECT_EQ(b.owner, BoxOwner::MainWindow);
      EXPECT_EQ(b.caption, kAppTitle);
      EXPECT_EQ(b.flags, win::kMbIconInformation | win::kMbOk | win::kMbTopmost);
    } else {
      EXPECT_TRUE(Boxes().empty());
    }
  }
}

TEST_F(WrapperCalls, NotRunningRecordsAreNeverCalled) {
  // PluginID keeps its 42, so it is the empty handle alone that marks the record as not running.
  info.DllHandle.Free();
  for (const Wrapper& w : Wrappers()) {
    SCOPED_TRACE(w.name);
    w.call(p(), info);
  }
  EXPECT_TRUE(host.widgets.calls.empty());
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace lmf
