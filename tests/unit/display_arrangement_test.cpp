// Display sets and where the photos go when the displays change.
#include <gtest/gtest.h>

#include "desktop/arrangement.h"
#include "desktop/display_set.h"

namespace lmf {
namespace {

Monitor Screen(int left, int top, int width, int height, int dpi = 96) {
  // Work area and full area are the same, so this monitor has no taskbar until WithWork gives it
  // one.
  ScreenRect r{left, top, left + width, top + height};
  return Monitor{r, r, dpi};
}
// A monitor with the taskbar along one edge.
Monitor WithWork(Monitor m, ScreenRect work) {
  m.work = work;
  return m;
}
// ScreenRect holds edges, not sizes: Box(-100, 100, 300, 50) becomes left -100, top 100, right
// 200, bottom 150.
ScreenRect Box(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

const Monitor kLaptop = WithWork(Screen(0, 0, 1920, 1080), Box(0, 0, 1920, 1040));
// Stands left of the laptop, so its coordinates are negative and its right edge, -2560 + 2560 = 0,
// touches the laptop's left edge.
const Monitor kDockLeft = WithWork(Screen(-2560, 0, 2560, 1440), Box(-2560, 0, 2560, 1400));

TEST(DisplaySetKey, SameSetSameKeyAnyChangeAnother) {
  const std::vector<Monitor> docked{kLaptop, kDockLeft};
  const std::string key = DisplaySetKey(docked);
  EXPECT_EQ(key, DisplaySetKey({kDockLeft, kLaptop})) << "the order the system lists them in";
  // Each monitor gives left,top,right,bottom@dpi from its full area, and the parts are put in a
  // fixed order before joining. The work area stays out of the key.
  EXPECT_EQ(key, "-2560,0,0,1440@96|0,0,1920,1080@96");
  // The taskbar moving is no other set.
  EXPECT_EQ(key, DisplaySetKey({WithWork(kLaptop, Box(48, 0, 1872, 1080)), kDockLeft}));

  const std::vector<std::vector<Monitor>> others{
      {kLaptop},                                                    // unplugged
      {Screen(0, 0, 1280, 1024), kDockLeft},                        // lower resolution
      {Screen(0, 0, 1920, 1080, 144), kDockLeft},                   // 100 % -> 150 %
      {kLaptop, WithWork(Screen(1920, 0, 2560, 1440), Box(1920, 0, 2560, 1400))},  // moved right
      {kLaptop, kDockLeft, Screen(1920, 0, 1280, 1024)},           // a third one
  };
  for (const auto& set : others) EXPECT_NE(DisplaySetKey(set), key) << DisplaySetKey(set);
  EXPECT_EQ(DisplaySetKey({}), "");
}

TEST(MonitorOf, MostOverlapThenNearest) {
  const std::vector<Monitor> set{kLaptop, kDockLeft};
  EXPECT_EQ(MonitorOf(Box(100, 100, 50, 50), set), 0);
  // From -300 to -100, so wholly on the dock. The result is an index into the vector passed in,
  // not an identity of the monitor.
  EXPECT_EQ(MonitorOf(Box(-300, 100, 200, 50), set), 1);
  EXPECT_EQ(MonitorOf(Box(-100, 100, 300, 50), set), 0) << "200 px on the laptop, 100 on the dock";
  EXPECT_EQ(MonitorOf(Box(5000, 100, 50, 50), set), 0) << "off every screen: the nearest";
  EXPECT_EQ(MonitorOf(Box(-9000, 100, 50, 50), set), 1);
  // Without monitors there is no nearest one either, so -1 has to be handled before the result is
  // used as an index.
  EXPECT_EQ(MonitorOf(Box(0, 0, 10, 10), {}), -1);
}

struct ArrangeCase {
  const char* what;
  std::vector<Monitor> monitors;
  bool recorded;  // the arrangement below is this set's
  ScreenRect now;
  ScreenRect expected;
};

TEST(ArrangePhotos, PhotoWithoutRecordOfThisSet) {
  // One photo of 200 x 150, where it stood before the change; no arrangement
  // recorded for the new set.
  const ArrangeCase cases[] = {
      {"on screen: stays", {kLaptop}, false, Box(100, 100, 200, 150), Box(100, 100, 200, 150)},
      {"partly off the right edge, well visible: stays", {kLaptop}, false, Box(1800, 100, 200, 150),
       Box(1800, 100, 200, 150)},
      {"under the taskbar but its top shows: stays", {kLaptop}, false, Box(100, 1000, 200, 150),
       Box(100, 1000, 200, 150)},
      {"a sliver of 8 px left: comes in", {kLaptop}, false, Box(1912, 100, 200, 150), Box(1720, 100, 200, 150)},
      {"unplugged monitor on the left", {kLaptop}, false, Box(-1500, 300, 200, 150), Box(0, 300, 200, 150)},
      {"unplugged, below the laptop's height too", {kLaptop}, false, Box(-1500, 1300, 200, 150),
       Box(0, 890, 200, 150)},
      {"lowered resolution", {Screen(0, 0, 1280, 1024)}, false, Box(1600, 900, 200, 150), Box(1080, 874, 200, 150)},
      {"DPI 100 -> 150 %, same pixels: stays", {Screen(0, 0, 1920, 1080, 144)}, false, Box(1700, 900, 200, 150),
       Box(1700, 900, 200, 150)},
      {"monitor to the left, negative coordinates: stays", {kLaptop, kDockLeft}, false, Box(-2000, 200, 200, 150),
       Box(-2000, 200, 200, 150)},
      {"left of the left monitor: into it", {kLaptop, kDockLeft}, false, Box(-3000, 200, 200, 150),
       Box(-2560, 200, 200, 150)},
      {"above both: into the nearer", {kLaptop, kDockLeft}, false, Box(-500, -400, 200, 150), Box(-500, 0, 200, 150)},
      {"taskbar on the left: pushed out of it", {WithWork(Screen(0, 0, 1920, 1080), Box(48, 0, 1872, 1080))}, false,
       Box(-300, 100, 200, 150), Box(48, 100, 200, 150)},
      {"larger than the work area: held at its top left", {kLaptop}, false, Box(3000, 50, 2500, 1200),
       Box(0, 0, 2500, 1200)},
  };
  // The size is kept and only the corner is moved into the work area. The sliver case gives 1920 -
  // 200 = 1720 for the left; the unplugged photo below the laptop's height gives 1040 - 150 = 890
  // for the top. An oversized photo cannot meet both edges, so its top left corner wins.
  for (const ArrangeCase& c : cases) {
    const auto moves = ArrangePhotos(c.monitors, nullptr, {{4, c.now}});
    // Photos that need no move are absent from the result, so an empty result stands for the
    // present place.
    const ScreenRect got = moves.empty() ? c.now : moves[0].rect;
    EXPECT_EQ(got, c.expected) << c.what << ": " << got.left << "," << got.top;
    if (c.now == c.expected) EXPECT_TRUE(moves.empty()) << c.what << ": a photo in place is not moved";
    if (!moves.empty()) EXPECT_EQ(moves[0].photo, 4);
  }
}

TEST(ArrangePhotos, RecordedSetPutsEveryRecordedPhotoBackExactly) {
  const std::vector<Monitor> docked{kLaptop, kDockLeft};
  // Arranged while docked, partly over the edge between the screens.
  const Arrangement recorded{{0, Box(-2400, 100, 200, 150)}, {1, Box(-100, 500, 200, 150)},
                             {2, Box(1800, 950, 300, 300)}};
  // After undocking photo 0 was brought onto the laptop, and photo 1 was moved.
  const std::vector<PhotoPlace> now{{0, Box(0, 100, 200, 150)}, {1, Box(700, 700, 200, 150)},
                                    {2, Box(1800, 950, 300, 300)},
                                    {3, Box(-5000, 10, 100, 100)}};  // added since: no record
  // Moves come in the order of `now`. Photo 2 is left out although it reaches past the laptop's
  // right edge (1800 + 300 = 2100): a recorded place that is partly visible is kept exactly, not
  // clamped.
  const auto moves = ArrangePhotos(docked, &recorded, now);
  ASSERT_EQ(moves.size(), 3u) << "photo 2 is already in place";
  EXPECT_EQ(moves[0].photo, 0);
  EXPECT_EQ(moves[0].rect, recorded.at(0));
  EXPECT_EQ(moves[1].photo, 1);
  EXPECT_EQ(moves[1].rect, recorded.at(1));
  EXPECT_EQ(moves[2].photo, 3);
  // Without a record, photo 3 follows the rule for unknown sets: the dock is nearest, so its left
  // goes from -5000 to -2560.
  EXPECT_EQ(moves[2].rect, Box(-2560, 10, 100, 100));
}

TEST(ArrangePhotos, RecordLostOffScreenIsBroughtIn) {
  // The same set, but the record lies where no work area is (edited by hand).
  const Arrangement recorded{{0, Box(90000, 100, 200, 150)}};
  const auto moves = ArrangePhotos({kLaptop}, &recorded, {{0, Box(10, 10, 200, 150)}});
  ASSERT_EQ(moves.size(), 1u);
  // Clamping starts from the recorded place, not the present one: the top is the record's 100
  // instead of 10, and the left is 1920 - 200.
  EXPECT_EQ(moves[0].rect, Box(1720, 100, 200, 150));
}

TEST(ArrangePhotos, NoMonitorsMovesNothing) {
  const Arrangement recorded{{0, Box(5, 5, 20, 20)}};
  // The record does not help here: without a monitor there is no work area to place anything in.
  EXPECT_TRUE(ArrangePhotos({}, &recorded, {{0, Box(-900, 0, 20, 20)}}).empty());
}

}  // namespace
}  // namespace lmf
