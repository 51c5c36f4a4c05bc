// The show case: the overlay, and MaskPlugin for every photo around it.
#include <gtest/gtest.h>

#include "tests/fakes/fakes.h"
#include "tests/unit/theme_fixture.h"
#include "themes/theme.h"
#include "ui/UntMask.h"
#include "widgets/discovery.h"
#include "widgets/running_photos.h"

namespace lmf {
namespace {

using Lines = std::vector<std::string>;

// Follows the show case from ShowMask to its end by a click, Esc or CloseMask. The fixture writes
// overlay steps, MaskPlugin calls and boxes into one list of events, so their order across the
// three fakes can be compared. Run builds a theme from DLL names, loads it and starts its photos;
// a widget that is to misbehave must be added before that. Opening sends the photos a 1 before the
// overlay shows, and ending sends them a 0 before it closes.
class ShowCase : public test::ThemeFixture {
 protected:
  ShowCase() {
    h.overlay.log = &events;
    h.widgets.onCall = [this](const auto& c) {
      if (c.e == Export::MaskPlugin) events.push_back("mask " + Name(c.pluginId) + " " + std::to_string(c.arg));
    };
    h.prompts.onBox = [this](const auto& box) { events.push_back("box " + box.text); };
  }
  // Turns the id a call carried back into a DLL name. A "?" among the events means that the id
  // belongs to no photo in the list.
  std::string Name(std::int32_t pluginId) const {
    for (const auto& rec : h.p.photos.List())
      if (rec->PluginID == pluginId) return rec->DllName;
    return "?";
  }
  void Run(const std::vector<std::string>& dlls) {
    std::string text = Header(static_cast<int>(dlls.size()));
    for (std::size_t i = 0; i < dlls.size(); ++i) {
      // The folder is the name up to the first dot: "a.dll" gives "a".
      const std::string folder = dlls[i].substr(0, dlls[i].find('.'));
      // A widget that is already installed is left alone. This keeps the faults or results a test
      // gave it beforehand, and a DLL listed twice is installed once.
      if (!h.files.Has("C:\\APP\\plugins\\" + folder + "\\FRIMLET.ini")) Widget(folder, dlls[i]);
      text += Photo(static_cast<int>(i), folder, dlls[i]);
    }
    h.files.Put(test::kTheme, text);
    LoadTheme(h.p.photos, h.p.themeFile, "Default.lmfTheme");
    h.p.photos.StartAll();
  }
  void Click() { h.overlay.events()->FormMouseDown(MouseButton::Left); }
  Lines events;
};

TEST_F(ShowCase, EveryPhotoRisesBeforeTheOverlayShowsAndGoesBackBeforeItCloses) {
  // a.dll is listed twice to show that photos are told and not DLLs: it appears two times among
  // the events.
  Run({"a.dll", "b.dll", "a.dll"});
  h.p.cfg.maskAlphaValue = 150;
  ShowMask(h.p);
  EXPECT_EQ(events, (Lines{"create", "bounds", "mask a.dll 1", "mask b.dll 1", "mask a.dll 1", "show", "focus"}));
  EXPECT_EQ(h.overlay.bounds, (std::vector<int>{0, 0, 2000, 1000}));
  EXPECT_EQ(h.overlay.alpha, 150);
  EXPECT_TRUE(h.p.MaskShowing);
  EXPECT_EQ(h.windows.toolWindowStyled, std::vector<WindowHandle>{h.p.app.AppWindowHandle});
  EXPECT_EQ(h.windows.foreground, std::vector<WindowHandle>{h.p.app.AppWindowHandle});
  EXPECT_EQ(h.process.processed, 1);

  events.clear();
  Click();
  EXPECT_EQ(events, (Lines{"mask a.dll 0", "mask b.dll 0", "mask a.dll 0", "close"}));
  EXPECT_FALSE(h.p.MaskShowing);
  EXPECT_FALSE(h.overlay.Exists());
}

TEST_F(ShowCase, AStartWhileShownIsIgnoredAndEachShowCaseHasItsOwnOverlay) {
  Run({"a.dll"});
  ShowMask(h.p);
  ShowMask(h.p);
  EXPECT_EQ(h.overlay.created, 1);
  EXPECT_EQ(h.widgets.CallsOf(Export::MaskPlugin).size(), 1u);
  Click();
  // The opacity is read when the overlay is made: the next one takes a new value.
  h.p.cfg.maskAlphaValue = 0x1C8;  // low 8 bits: 200
  ShowMask(h.p);
  EXPECT_EQ(h.overlay.created, 2);
  EXPECT_EQ(h.overlay.alpha, 200);
}

TEST_F(ShowCase, EscEndsItOtherKeysDoNot) {
  Run({"a.dll"});
  ShowMask(h.p);
  // 13 is Enter and 27 further down is Esc.
  h.overlay.events()->FormKeyDown(13);
  h.overlay.events()->FormKeyDown('A');
  EXPECT_TRUE(h.p.MaskShowing);
  h.overlay.events()->FormKeyDown(27);
  EXPECT_FALSE(h.p.MaskShowing);
  // One call when the show case opened and one when it ended.
  EXPECT_EQ(h.widgets.CallsOf(Export::MaskPlugin).size(), 2u);
  // The options window's Esc with no show case: nothing to end.
  CloseMask(h.p);
  EXPECT_EQ(h.widgets.CallsOf(Export::MaskPlugin).size(), 2u);
  EXPECT_EQ(h.overlay.closed, 1);
}

TEST_F(ShowCase, WithoutPhotosTheOverlayStillShows) {
  // Run was not called, so the list of photos is empty.
  ShowMask(h.p);
  EXPECT_EQ(events, (Lines{"create", "bounds", "show", "focus"}));
  EXPECT_TRUE(h.p.MaskShowing);
}

TEST_F(ShowCase, PhotosThatCannotBeToldAreSkipped) {
  Widget("b", "b.dll").missing.insert(Export::MaskPlugin);
  Widget("c", "c.dll").loadFails = true;
  Run({"a.dll", "b.dll", "c.dll", "d.dll"});
  // Has to come after Run, as a photo without its FRIMLET.ini would not have started at all.
  h.files.Remove("C:\\APP\\plugins\\d\\FRIMLET.ini");  // uninstalled meanwhile
  events.clear();  // the box of c's failed start
  h.prompts.boxes.clear();
  ShowMask(h.p);
  Click();
  // Only a.dll is told: b lacks the export, c never loaded and d has lost its FRIMLET.ini.
  EXPECT_EQ(events, (Lines{"create", "bounds", "mask a.dll 1", "show", "focus", "mask a.dll 0", "close"}));
  EXPECT_TRUE(h.prompts.boxes.empty());
}

TEST_F(ShowCase, AFailingOrFaultingPhotoIsReportedAndTheShowCaseStillOpensAndCloses) {
  Widget("a", "a.dll");
  Widget("b", "b.dll").faults[Export::MaskPlugin] = "Access violation at address 0";
  Widget("c", "c.dll").results[Export::MaskPlugin] = 1;
  Run({"a.dll", "b.dll", "c.dll"});
  ShowMask(h.p);
  // The fault of b reaches the user as a box with its message, and c is still told after it.
  // Neither trouble keeps the overlay from showing.
  EXPECT_EQ(events, (Lines{"create", "bounds", "mask a.dll 1", "mask b.dll 1", "box Access violation at address 0",
                           "mask c.dll 1", "box Show case failed \"c\" ", "show", "focus"}));
  EXPECT_TRUE(h.p.MaskShowing);
  events.clear();
  Click();
  EXPECT_EQ(events, (Lines{"mask a.dll 0", "mask b.dll 0", "box Access violation at address 0", "mask c.dll 0",
                           "box Show case failed \"c\" ", "close"}));
  EXPECT_FALSE(h.p.MaskShowing);
  EXPECT_FALSE(h.overlay.Exists());
}

TEST_F(ShowCase, AnEndWhileAPhotoBoxWaitsLeavesNothingBehind) {
  Widget("c", "c.dll").results[Export::MaskPlugin] = 1;
  Run({"c.dll", "c.dll"});
  // While the first photo's box waits, the user ends the show case.
  bool once = true;
  // Replaces the fixture's hook. Ending the show case tells the photos again and brings up more
  // boxes, so without the flag the hook would call CloseMask from inside itself.
  h.prompts.onBox = [&](const auto&) {
    if (once) {
      once = false;
      CloseMask(h.p);
    }
  };
  ShowMask(h.p);
  EXPECT_FALSE(h.p.MaskShowing);
  EXPECT_FALSE(h.overlay.Exists());
  // ShowMask carries on after the box and has to notice that its show case has ended, or it would
  // show an overlay that is already closed.
  EXPECT_FALSE(h.overlay.visible);
  ShowMask(h.p);
  EXPECT_TRUE(h.p.MaskShowing);
  EXPECT_EQ(h.overlay.created, 2);
}

TEST_F(ShowCase, AClickWhileAPhotoBoxWaitsDuringTheEndTellsEveryPhotoOnce) {
  Widget("c", "c.dll").results[Export::MaskPlugin] = 1;
  Run({"c.dll", "c.dll"});
  ShowMask(h.p);
  events.clear();
  int clicks = 0;
  h.prompts.onBox = [&](const auto&) {
    events.push_back("box");
    // Clicks during the first two boxes only. The ShowMask at the end brings up boxes as well, and
    // a click there would end the new show case.
    if (clicks++ < 2) Click();  // the box lets clicks on the overlay through
  };
  Click();
  // The clicks come while the end is already under way and must not begin a second one: each photo
  // gets a single 0 and the overlay closes once.
  EXPECT_EQ(events, (Lines{"mask c.dll 0", "box", "mask c.dll 0", "box", "close"}));
  EXPECT_FALSE(h.p.MaskShowing);
  EXPECT_EQ(h.overlay.closed, 1);
  ShowMask(h.p);  // and the next show case opens as ever
  EXPECT_TRUE(h.p.MaskShowing);
}

TEST_F(ShowCase, EveryMouseButtonEndsIt) {
  Run({"a.dll"});
  for (MouseButton button : {MouseButton::Left, MouseButton::Right, MouseButton::Middle, MouseButton::Side}) {
    // The previous button closed the overlay, so each needs a show case of its own.
    ShowMask(h.p);
    ASSERT_TRUE(h.p.MaskShowing);
    h.overlay.events()->FormMouseDown(button);
    EXPECT_FALSE(h.p.MaskShowing);
  }
}

TEST_F(ShowCase, AnOverlayThatCannotBeMadeChangesNothing) {
  Run({"a.dll"});
  h.overlay.createFails = true;
  ShowMask(h.p);
  EXPECT_FALSE(h.p.MaskShowing);
  // The overlay is made before any photo is told, so when that fails no photo is left raised.
  EXPECT_TRUE(h.widgets.CallsOf(Export::MaskPlugin).empty());
}

}  // namespace
}  // namespace lmf
