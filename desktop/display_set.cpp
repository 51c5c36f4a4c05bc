/*
 * Does the geometry behind placing windows on monitors: overlap and distance of rectangles, the
 * key text of a monitor set, and the choice of a window's monitor. MonitorOf goes by the overlap
 * from Intersection first and falls back on GapSquared. Nothing is remembered between calls, and
 * areas and squares are taken in 64 bits because products of pixel counts can exceed an int.
 */
#include "desktop/display_set.h"

#include <algorithm>
#include <tuple>

namespace lmf {

ScreenRect Intersection(const ScreenRect& a, const ScreenRect& b) {
  ScreenRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  // Rectangles apart in both directions would have two negative sides, whose product is a positive
  // area; MonitorOf relies on getting zeros here instead.
  if (r.Empty()) return ScreenRect{};
  return r;
}

std::string DisplaySetKey(const std::vector<Monitor>& monitors) {
  std::vector<Monitor> sorted = monitors;
  auto order = [](const Monitor& m) {
    return std::make_tuple(m.rect.left, m.rect.top, m.rect.right, m.rect.bottom, m.dpi);
  };
  std::sort(sorted.begin(), sorted.end(),
            [&](const Monitor& a, const Monitor& b) { return order(a) < order(b); });
  // Digits and ",@|" only: the key is a section name in the layouts file.
  std::string key;
  for (const Monitor& m : sorted) {
    if (!key.empty()) key += '|';
    key += std::to_string(m.rect.left) + ',' + std::to_string(m.rect.top) + ',' +
           std::to_string(m.rect.right) + ',' + std::to_string(m.rect.bottom) + '@' +
           std::to_string(m.dpi);
  }
  return key;
}

std::int64_t GapSquared(const ScreenRect& a, const ScreenRect& b) {
  auto gap = [](int lo1, int hi1, int lo2, int hi2) -> std::int64_t {
    // Touching edges leave no gap: 0 to 100 against 100 to 200 gives 0, against 130 to 200 gives
    // 30.
    if (hi1 <= lo2) return std::int64_t{lo2} - hi1;
    if (hi2 <= lo1) return std::int64_t{lo1} - hi2;
    return 0;
  };
  const std::int64_t dx = gap(a.left, a.right, b.left, b.right);
  const std::int64_t dy = gap(a.top, a.bottom, b.top, b.bottom);
  return dx * dx + dy * dy;
}

int MonitorOf(const ScreenRect& window, const std::vector<Monitor>& monitors) {
  int best = -1;
  std::int64_t bestArea = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const ScreenRect common = Intersection(window, monitors[i].rect);
    const std::int64_t area = std::int64_t{common.Width()} * common.Height();
    // The strict comparison keeps the first listed monitor on a tie and leaves -1 when nothing
    // overlaps.
    if (area > bestArea) best = static_cast<int>(i), bestArea = area;
  }
  if (best >= 0) return best;
  std::int64_t bestGap = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const std::int64_t gap = GapSquared(window, monitors[i].rect);
    if (best < 0 || gap < bestGap) best = static_cast<int>(i), bestGap = gap;
  }
  return best;
}

}  // namespace lmf
