// The photo desk over fake windows: bringing 50 photos back to their places
// after a display change, and reading a layouts file that holds the most
// display sets a file keeps.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "desktop/photo_desk.h"
#include "startup/host.h"
#include "tests/fakes/fakes.h"
#include "themes/theme.h"

namespace lmf {
namespace {

// The two rectangles differ only at the bottom edge, 1080 against 1040.
const Monitor kScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96};

// Windows that exist only as rectangles in a map: Place writes what WindowRect reads back, and a
// handle not in the map is reported as having no rectangle. The remaining calls do nothing or give
// fixed answers, so the time measured is that of the desk's own work and not of a window system.
class BenchDesk : public DeskWindows {
 public:
  std::vector<Monitor> Monitors() override { return {kScreen}; }
  bool WindowRect(WindowHandle wnd, ScreenRect& rect) override {
    auto it = rects.find(wnd);
    if (it == rects.end()) return false;
    rect = it->second;
    return true;
  }
  bool IsVisible(WindowHandle) override { return true; }
  void Place(WindowHandle wnd, const ScreenRect& rect) override { rects[wnd] = rect; }
  void SetLevel(WindowHandle, PositionMode) override {}
  void RaiseNormal(WindowHandle) override {}
  void SetHidden(WindowHandle, bool) override {}
  std::vector<TreeWindow> ShellTree() override { return {}; }
  FrontWindow Front(WindowHandle) override { return {}; }
  ShellState UserState() override { return ShellState::Unknown; }
  std::map<WindowHandle, ScreenRect> rects;
};

// Spreads 128 by 128 photos over the screen. Photo 1 lies at (37, 53) with shift 0 and at (437,
// 453) with shift 400. The remainders keep x below 1700 and y below 900, so right and bottom edges
// stay within 1827 and 1027, inside both rectangles of kScreen.
ScreenRect Somewhere(int i, int shift) {
  const int x = (i * 37 + shift) % 1700, y = (i * 53 + shift) % 900;
  return {x, y, x + 128, y + 128};
}

// Records one arrangement, then in each round moves all the photos away and times how long
// DisplaysSettled takes to put them back.
void BM_RestoreArrangementOf50Photos(benchmark::State& state) {
  constexpr int kPhotos = 50;
  test::FakeHost h;
  h.files.MakeFolder("C:\\APP\\Themes");
  h.files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\n");
  // The fake widget reports no window of its own; the handles are assigned by hand after the
  // start.
  h.widgets.Add("C:\\APP\\Res\\Dll\\clock.dll").results[Export::GetPluginWindow] = 0;
  std::string theme = "[Info]\r\nNumberOfFrimlet=" + std::to_string(kPhotos) + "\r\n";
  for (int i = 0; i < kPhotos; ++i)
    theme += "[frimlet-" + std::to_string(i) + "]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET.ini\r\ndllName=clock.dll\r\n";
  h.files.Put("C:\\APP\\Themes\\Bench.lmfTheme", theme);
  BenchDesk desk;
  h.p.desk.SetWindows(&desk);
  LoadTheme(h.p.photos, h.p.themeFile, "Bench.lmfTheme");
  h.p.photos.StartAll();
  for (int i = 0; i < kPhotos; ++i) {
    // Handles 0x1000 to 0x1031 tie each photo to its entry in the desk's map, and must be in place
    // before Record reads the positions.
    h.p.photos.List()[static_cast<size_t>(i)]->Windows = {static_cast<WindowHandle>(0x1000 + i)};
    desk.rects[static_cast<WindowHandle>(0x1000 + i)] = Somewhere(i, 0);
  }
  h.p.desk.Record("Bench.lmfTheme");  // the arrangement of this set
  for (auto _ : state) {
    // Moving the photos away is preparation and is kept out of the time. Without it, later rounds
    // would find every photo already in its place.
    state.PauseTiming();
    for (int i = 0; i < kPhotos; ++i) desk.rects[static_cast<WindowHandle>(0x1000 + i)] = Somewhere(i, 400);
    state.ResumeTiming();
    h.p.desk.DisplaysSettled();
  }
  // Photo 0 was last moved to (400, 400), so finding it at (0, 0) shows that the last round did
  // restore it.
  if (desk.rects[0x1000] != Somewhere(0, 0)) state.SkipWithError("the arrangement was not restored");
}
BENCHMARK(BM_RestoreArrangementOf50Photos)->Unit(benchmark::kMicrosecond);

void BM_ReadLayoutsOf64SetsOf50Photos(benchmark::State& state) {
  Layouts layouts;
  // Widths run upwards from 1000, so no two sets describe the same screen, and the shift gives
  // each set different places.
  for (int set = 0; set < static_cast<int>(kMaxDisplaySets); ++set) {
    Arrangement places;
    for (int i = 0; i < 50; ++i) places[i] = Somewhere(i, set);
    layouts.Record(DisplaySetKey({Monitor{{0, 0, 1000 + set, 800}, {0, 0, 1000 + set, 760}, 96}}), places);
  }
  // Written once before the loop, which then times the parsing alone.
  const std::string text = LayoutsText(layouts);
  for (auto _ : state) benchmark::DoNotOptimize(ParseLayouts(text));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadLayoutsOf64SetsOf50Photos)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lmf
