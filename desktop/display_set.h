// The monitors the photos live on, and the key that names one set of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lmf {

// A rectangle in virtual-screen pixels; right and bottom lie just outside.
struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(const ScreenRect& r) const {
    return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
  }
  bool operator==(const ScreenRect& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  bool operator!=(const ScreenRect& r) const { return !(*this == r); }
};

// The common part of two rectangles; empty when they do not meet.
ScreenRect Intersection(const ScreenRect& a, const ScreenRect& b);

// One monitor: its whole rectangle, the part the taskbar and docked bars
// leave free (work area), and its DPI (96 at 100 %).
struct Monitor {
  ScreenRect rect;
  ScreenRect work;
  int dpi = 96;
};

// The name of a display set, the same text for the same monitors in any
// order: each monitor's rectangle and DPI, sorted. A changed resolution,
// position or DPI gives another key. The work area is not part of it: moving
// the taskbar does not make another set. "" for no monitor at all.
std::string DisplaySetKey(const std::vector<Monitor>& monitors);

// The monitor a window belongs to: the one it overlaps most, or, when it
// overlaps none, the nearest. -1 only when there is no monitor.
int MonitorOf(const ScreenRect& window, const std::vector<Monitor>& monitors);

// Squared distance between two rectangles (0 when they meet).
std::int64_t GapSquared(const ScreenRect& a, const ScreenRect& b);

}  // namespace lmf
