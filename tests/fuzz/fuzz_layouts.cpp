// Any bytes read as a layouts file: what is kept stays within its bounds, a
// rewrite reads back the same, and renumbering keeps the numbers in range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "desktop/arrangement.h"
#include "desktop/layouts_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "widgets/theme_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lmf;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Layouts layouts = ParseLayouts(text);
  CHECK(layouts.sets.size() <= kMaxDisplaySets);
  for (const auto& [photo, mode] : layouts.modes) CHECK(photo >= 0 && photo < kMaxPhotosPerTheme);
  for (const auto& [key, places] : layouts.sets)
    for (const auto& [photo, rect] : places) {
      CHECK(photo >= 0 && photo < kMaxPhotosPerTheme);
      CHECK(!rect.Empty() && rect.left >= -kMaxCoordinate && rect.bottom <= kMaxCoordinate);
    }
  CHECK(ParseLayouts(LayoutsText(layouts)) == layouts);

  // Whatever was read, restoring it keeps every photo on the one screen.
  const std::vector<Monitor> monitors{{{0, 0, 1280, 1024}, {0, 0, 1280, 984}, 96}};
  for (const auto& [key, places] : layouts.sets) {
    std::vector<PhotoPlace> photos;
    for (const auto& [photo, rect] : places) photos.push_back({photo, {-5000, 0, -4900, 100}});
    for (const PhotoPlace& move : ArrangePhotos(monitors, &places, photos)) CHECK(OnSomeWorkArea(move.rect, monitors));
  }

  layouts.RenumberForRemoval(size % 7);
  for (const auto& [key, places] : layouts.sets)
    for (const auto& [photo, rect] : places) CHECK(photo >= 0 && photo < kMaxPhotosPerTheme - 1);
  return 0;
}
