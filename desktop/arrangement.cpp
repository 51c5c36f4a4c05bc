#include "desktop/arrangement.h"

#include <algorithm>
#include <cstdint>

namespace lmf {

bool OnSomeWorkArea(const ScreenRect& rect, const std::vector<Monitor>& monitors) {
  const int needWidth = std::min(rect.Width(), kMinVisiblePart);
  const int needHeight = std::min(rect.Height(), kMinVisiblePart);
  for (const Monitor& m : monitors) {
    const ScreenRect common = Intersection(rect, m.work);
    if (!common.Empty() && common.Width() >= needWidth && common.Height() >= needHeight) return true;
  }
  return false;
}

ScreenRect IntoNearestWorkArea(const ScreenRect& rect, const std::vector<Monitor>& monitors) {
  if (monitors.empty()) return rect;
  // Nearest by the gap between the rectangles; among work areas it already
  // touches, the one it overlaps most; then the first listed.
  const Monitor* best = nullptr;
  std::int64_t bestGap = 0, bestArea = 0;
  for (const Monitor& m : monitors) {
    const std::int64_t gap = GapSquared(rect, m.work);
    const ScreenRect common = Intersection(rect, m.work);
    const std::int64_t area = std::int64_t{common.Width()} * common.Height();
    if (!best || gap < bestGap || (gap == bestGap && area > bestArea)) {
      best = &m;
      bestGap = gap;
      bestArea = area;
    }
  }
  const ScreenRect& work = best->work;
  auto clamp = [](int pos, int size, int lo, int hi) {
    if (pos + size > hi) pos = hi - size;
    if (pos < lo) pos = lo;
    return pos;
  };
  const int left = clamp(rect.left, rect.Width(), work.left, work.right);
  const int top = clamp(rect.top, rect.Height(), work.top, work.bottom);
  return ScreenRect{left, top, left + rect.Width(), top + rect.Height()};
}

std::vector<PhotoPlace> ArrangePhotos(const std::vector<Monitor>& monitors, const Arrangement* recorded,
                                      const std::vector<PhotoPlace>& photos) {
  std::vector<PhotoPlace> moves;
  if (monitors.empty()) return moves;
  for (const PhotoPlace& p : photos) {
    ScreenRect target = p.rect;
    auto it = recorded ? recorded->find(p.photo) : Arrangement::const_iterator{};
    if (recorded && it != recorded->end()) target = it->second;
    // A record lost off screen (edited by hand, or the taskbar now covers
    // it) is brought in like any other photo.
    if (!OnSomeWorkArea(target, monitors)) target = IntoNearestWorkArea(target, monitors);
    if (target != p.rect) moves.push_back(PhotoPlace{p.photo, target});
  }
  return moves;
}

}  // namespace lmf
