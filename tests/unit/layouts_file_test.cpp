// The layouts file beside a theme: what is read from it, written to it, and
// how it follows the removal of a photo.
#include <gtest/gtest.h>

#include "desktop/layouts_file.h"
#include "settings/UntPub.h"
#include "tests/fakes/fakes.h"

namespace lmf {
namespace {

// ScreenRect holds edges, not sizes: Box(-2400, 100, 200, 150) is the rectangle
// -2400,100,-2200,250, as it appears in the written text.
ScreenRect Box(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

// Two displays joined by "|". The first lies to the left of the second, so negative coordinates
// run through the whole test.
const std::string kDocked = "-2560,0,0,1440@96|0,0,1920,1080@96";
const std::string kLaptop = "0,0,1920,1080@144";

// The sample has gaps on purpose: photo 1 has no mode, and the laptop set has no place for it. The
// docked set is recorded first and is therefore the older one.
Layouts Sample() {
  Layouts l;
  l.SetMode(0, PositionMode::OnDesktop);
  l.SetMode(2, PositionMode::AlwaysOnTop);
  l.Record(kDocked, {{0, Box(-2400, 100, 200, 150)}, {1, Box(10, 20, 30, 40)}, {2, Box(1800, 950, 300, 300)}});
  l.Record(kLaptop, {{0, Box(5, 6, 7, 8)}, {2, Box(-3, -4, 100, 100)}});
  return l;
}

// The full text is compared because it fixes the format: modes first, then the sets from the
// oldest to the latest. That order has to survive the file, since it decides which set is dropped
// when there are too many.
TEST(LayoutsFile, WrittenTextReadsBackTheSame) {
  const Layouts l = Sample();
  const std::string text = LayoutsText(l);
  EXPECT_EQ(text,
            "[Positions]\r\n0=desktop\r\n2=top\r\n\r\n"
            "[Set -2560,0,0,1440@96|0,0,1920,1080@96]\r\n0=-2400,100,-2200,250\r\n1=10,20,40,60\r\n"
            "2=1800,950,2100,1250\r\n\r\n"
            "[Set 0,0,1920,1080@144]\r\n0=5,6,12,14\r\n2=-3,-4,97,96\r\n\r\n");
  EXPECT_TRUE(ParseLayouts(text) == l);
  EXPECT_TRUE(ParseLayouts("") == Layouts{});
}

TEST(LayoutsFile, ModesAndCaptions) {
  Layouts l = Sample();
  EXPECT_EQ(l.Mode(0), PositionMode::OnDesktop);
  EXPECT_EQ(l.Mode(1), PositionMode::AsWidgetSets);
  EXPECT_EQ(l.Mode(2), PositionMode::AlwaysOnTop);
  // Setting the default mode removes the entry rather than storing it, so Mode() gives the same
  // answer for a photo never set and one set back.
  l.SetMode(0, PositionMode::AsWidgetSets);
  EXPECT_EQ(l.modes.count(0), 0u) << "the default is not written";
  EXPECT_STREQ(PositionCaption(PositionMode::AsWidgetSets), "As the widget sets it");
  EXPECT_STREQ(PositionCaption(PositionMode::OnDesktop), "On the desktop");
  EXPECT_STREQ(PositionCaption(PositionMode::AlwaysOnTop), "Always on top");
}

// Each bad line is skipped by itself and its neighbours still count. A set left without a readable
// place does not appear at all, so of the six set headings one survives.
TEST(LayoutsFile, HandEditedInputIsReadAsFarAsItMakesSense) {
  const Layouts l = ParseLayouts(
      "[positions]\r\n"
      "0=Desktop\r\n"     // letter case does not count
      "0=top\r\n"         // a repeated key: the first counts
      "1=sideways\r\n"    // no mode: the default
      "-1=top\r\n"
      "abc=top\r\n"
      "1000=top\r\n"      // beyond the most photos a theme holds
      "3= top \r\n"
      "noequals\r\n"
      "[Set 0,0,800,600@96]\r\n"
      "0=1,2,3,4\r\n"
      "1=1,2,3\r\n"          // three numbers
      "2=1,2,3,4,5\r\n"      // five
      "3=10,10,5,20\r\n"     // right before left
      "4=0,0,0,0\r\n"        // empty
      "5=1,x,3,4\r\n"
      "6=0,0,2000000,10\r\n"  // no place on any screen
      "7=0,0,99999999999,10\r\n"
      "0=9,9,19,19\r\n"      // a repeated photo: the first counts
      "8=-5,-6,7,8\r\n"
      "[set 0,0,800,600@96]\r\n"  // a repeated set: the first counts
      "0=100,100,200,200\r\n"
      "[Set 0,0,640,480@96]\r\n"  // nothing readable: no set
      "0=x\r\n"
      "[Set ]\r\n"           // no key
      "0=1,1,2,2\r\n"
      "[Set Office]\r\n"     // no display set's key
      "0=1,1,2,2\r\n"
      "[Other]\r\n"
      "0=1,1,2,2\r\n");
  EXPECT_EQ(l.modes, (std::map<int, PositionMode>{{0, PositionMode::OnDesktop}, {3, PositionMode::AlwaysOnTop}}));
  ASSERT_EQ(l.sets.size(), 1u);
  EXPECT_EQ(l.sets[0].first, "0,0,800,600@96");
  // Photo 8 shows that negative edges are valid, and photo 0 keeps 1,2,3,4 although a later line
  // repeats it.
  EXPECT_EQ(l.sets[0].second, (Arrangement{{0, ScreenRect{1, 2, 3, 4}}, {8, ScreenRect{-5, -6, 7, 8}}}));
}

TEST(LayoutsFile, HugeFilesStayBounded) {
  std::string big = "[Set 0,0,1,1@96]\r\n";
  // Photos 0 to 999 are taken and 1000 to 4999 ignored, hence the size of 1000 below.
  for (int i = 0; i < 5000; ++i) big += std::to_string(i) + "=0,0,10,10\r\n";
  const Layouts one = ParseLayouts(big);
  ASSERT_EQ(one.sets.size(), 1u);
  EXPECT_EQ(one.sets[0].second.size(), 1000u) << "no photo numbers beyond what a theme holds";

  std::string many;
  for (int i = 0; i < 200; ++i) many += "[Set " + std::to_string(i) + "]\r\n0=0,0,10,10\r\n";
  const Layouts l = ParseLayouts(many);
  ASSERT_EQ(l.sets.size(), kMaxDisplaySets) << "the sets recorded last are kept";
  // The sets are named by their number, so the first one kept tells how many were dropped from the
  // front.
  EXPECT_EQ(l.sets.front().first, std::to_string(200 - kMaxDisplaySets));
  EXPECT_EQ(l.sets.back().first, "199");
}

TEST(LayoutsFile, RecordMergesAndMakesTheSetTheLatest) {
  Layouts l = Sample();
  // Recording an existing set does two things: it overwrites the photos named, 1 and 5 here, and
  // moves the set to the end of the list. Before this call the laptop set was last.
  l.Record(kDocked, {{1, Box(0, 0, 50, 50)}, {5, Box(1, 1, 2, 2)}});
  ASSERT_EQ(l.sets.size(), 2u);
  EXPECT_EQ(l.sets.back().first, kDocked);
  const Arrangement& docked = *l.Find(kDocked);
  EXPECT_EQ(docked.at(0), Box(-2400, 100, 200, 150)) << "not named: kept";
  EXPECT_EQ(docked.at(1), Box(0, 0, 50, 50));
  EXPECT_EQ(docked.at(5), Box(1, 1, 2, 2));
  EXPECT_EQ(l.Find(kLaptop)->size(), 2u) << "another set is untouched";
  EXPECT_EQ(l.Find("9,9,9,9@96"), nullptr);

  // These hundred new keys, together with the two sets already there, exceed the limit, so the
  // oldest sets have to give way.
  for (int i = 0; i < 100; ++i) l.Record("set " + std::to_string(i), {{0, Box(0, 0, 1, 1)}});
  EXPECT_EQ(l.sets.size(), kMaxDisplaySets);
  EXPECT_EQ(l.Find(kDocked), nullptr) << "recorded longest ago";
}

// Removing photo n drops its mode and places and moves higher numbers down by one. With photo 1
// removed, the mode of photo 2 becomes that of photo 1, and the docked places with left edges 0,
// 200 and 300 become photos 0, 1 and 2. Number 7 does not exist, so that row expects no change.
TEST(LayoutsFile, RenumberForRemoval) {
  // Photos 0..3; each removal as the theme's sections are renumbered.
  struct Case {
    int removed;
    std::map<int, PositionMode> modes;
    std::vector<int> photos;  // in the docked set, by their rectangle's left edge (old number * 100)
  } const cases[] = {
      {0, {{1, PositionMode::AlwaysOnTop}}, {100, 200, 300}},
      {1, {{0, PositionMode::OnDesktop}, {1, PositionMode::AlwaysOnTop}}, {0, 200, 300}},
      {3, {{0, PositionMode::OnDesktop}, {2, PositionMode::AlwaysOnTop}}, {0, 100, 200}},
      {7, {{0, PositionMode::OnDesktop}, {2, PositionMode::AlwaysOnTop}}, {0, 100, 200, 300}},
  };
  for (const Case& c : cases) {
    Layouts l;
    l.SetMode(0, PositionMode::OnDesktop);
    l.SetMode(2, PositionMode::AlwaysOnTop);
    Arrangement places;
    // The left edge records the old number, so a place can still be recognised after its photo has
    // been renumbered.
    for (int n = 0; n < 4; ++n) places[n] = Box(n * 100, 0, 10, 10);
    l.Record(kDocked, places);
    // The laptop set holds photo 3 alone, to show what happens to a set that loses its last place.
    l.Record(kLaptop, {{3, Box(300, 0, 10, 10)}});
    l.RenumberForRemoval(c.removed);
    EXPECT_EQ(l.modes, c.modes) << "removed " << c.removed;
    std::vector<int> lefts;
    int expectNumber = 0;
    // The photos come in ascending order, so counting along finds any gap or wrong number.
    for (const auto& [photo, rect] : *l.Find(kDocked)) {
      EXPECT_EQ(photo, expectNumber++) << "numbers without a gap";
      lefts.push_back(rect.left);
    }
    EXPECT_EQ(lefts, c.photos) << "removed " << c.removed;
    const Arrangement* laptop = l.Find(kLaptop);
    if (c.removed == 3) {
      EXPECT_EQ(laptop, nullptr) << "its only photo went";
    } else {
      ASSERT_NE(laptop, nullptr);
      // Removing photo 0 or 1 turns photo 3 into photo 2; removing the absent 7 leaves it at 3.
      EXPECT_EQ(laptop->begin()->first, c.removed < 3 ? 2 : 3);
    }
  }
}

TEST(LayoutsFile, BesideTheThemeThroughTheFiles) {
  AppValues app;
  app.AppDir = "C:\\APP\\";
  const std::string path = LayoutsPath(app, "Garden.lmfTheme");
  EXPECT_EQ(path, "C:\\APP\\Themes\\Garden.lmfTheme.layouts");

  test::FakeFiles files;
  // A missing folder or file reads as empty layouts, not as an error, so a theme without saved
  // places needs no special case.
  EXPECT_TRUE(LoadLayouts(files, path) == Layouts{}) << "no folder yet";
  std::string error;
  // Saving does not create the Themes folder. It returns false and fills in the error text, and
  // the same call succeeds once the folder exists.
  EXPECT_FALSE(SaveLayouts(files, path, Sample(), error)) << "no Themes folder";
  EXPECT_FALSE(error.empty());
  files.MakeFolder("C:\\APP\\Themes");
  EXPECT_TRUE(LoadLayouts(files, path) == Layouts{}) << "no file yet";
  ASSERT_TRUE(SaveLayouts(files, path, Sample(), error)) << error;
  EXPECT_TRUE(LoadLayouts(files, path) == Sample());
  EXPECT_FALSE(files.Has("C:\\APP\\Themes\\Garden.lmfTheme")) << "the theme file is not touched";
}

}  // namespace
}  // namespace lmf
