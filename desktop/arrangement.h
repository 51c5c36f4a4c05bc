// Where the photos go when the displays change or the host starts.
#pragma once

#include <vector>

#include "desktop/display_set.h"
#include "desktop/layouts_file.h"

namespace lmf {

// A photo's window where it stands now.
struct PhotoPlace {
  int photo = 0;
  ScreenRect rect;
};

// A photo counts as on screen while at least this much of it (or all of it,
// when it is smaller) lies in one work area, in both directions: a sliver of
// a few pixels at a screen's edge can be neither seen nor taken by the mouse.
inline constexpr int kMinVisiblePart = 16;

bool OnSomeWorkArea(const ScreenRect& rect, const std::vector<Monitor>& monitors);

// `rect` moved into the work area nearest to it, its size kept; a photo
// larger than the work area is held at its left and top edges. Unchanged
// when there is no monitor.
ScreenRect IntoNearestWorkArea(const ScreenRect& rect, const std::vector<Monitor>& monitors);

// The moves that arrange the photos on `monitors`. With an arrangement
// recorded for this display set, each photo recorded there goes back to its
// rectangle, exactly. Every other photo keeps its place. A photo that would
// then lie outside every work area moves into the nearest one instead. Photos already where
// they should be are left out of the answer. Nothing recorded is changed.
std::vector<PhotoPlace> ArrangePhotos(const std::vector<Monitor>& monitors, const Arrangement* recorded,
                                      const std::vector<PhotoPlace>& photos);

}  // namespace lmf
