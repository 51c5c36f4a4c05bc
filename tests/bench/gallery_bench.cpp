// The gallery's list over a catalogue of 10,000 entries: reading the
// catalogue's JSON and making the list's model (what opening the gallery
// costs before the virtual list view asks for its first rows; the goal is
// 100 ms), and the filter after each key typed into the search box (the goal
// is under a frame, 16 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/gallery.h"

namespace {

constexpr int kEntries = 10000;

lmf::Catalogue BigCatalogue() {
  static const char* words[] = {"clock", "weather", "notes", "photo", "frame", "calendar", "cpu", "battery",
                                "moon",  "quote",   "news",  "radio", "stock", "mail",     "disk", "timer"};
  lmf::Catalogue c;
  for (int i = 0; i < kEntries; ++i) {
    lmf::CatalogueEntry e;
    e.id = "bench.entry" + std::to_string(i);
    e.name = std::string(words[i % 16]) + " " + words[(i / 16) % 16] + " " + std::to_string(i);
    e.author = "Author " + std::to_string(i % 97);
    e.summary = "A " + std::string(words[(i / 7) % 16]) + " widget that shows the " + words[(i / 3) % 16] +
                " on the desktop, number " + std::to_string(i);
    e.version = 100 + i % 50;
    e.package = "https://lumifold.example/catalogue/" + e.id + ".LMFWidget";
    e.preview = "https://lumifold.example/catalogue/" + e.id + ".png";
    e.size = 10000 + i;
    e.sha256 = std::string(64, 'a');
    e.host = "1.2.0";
    c.entries.push_back(e);
  }
  return c;
}

lmf::InstalledSet SomeInstalled() {
  lmf::InstalledSet s;
  for (int i = 0; i < 40; ++i) s.widgets.push_back({"clock weather " + std::to_string(i * 17), 120, ""});
  return s;
}

void BM_GalleryOpensCatalogueOf10000(benchmark::State& state) {
  const std::string json = lmf::CatalogueJson(BigCatalogue());
  const lmf::InstalledSet installed = SomeInstalled();
  for (auto _ : state) {
    lmf::Catalogue c;
    std::string error;
    if (!lmf::ParseCatalogue(json, c, error)) state.SkipWithError(error.c_str());
    lmf::GalleryModel m;
    m.Set(std::move(c), installed);
    // The rows the list view shows first.
    for (std::size_t r = 0; r < 30 && r < m.Rows(); ++r) benchmark::DoNotOptimize(m.Cell(r, lmf::GalleryModel::kName));
  }
  state.counters["json_MB"] = static_cast<double>(json.size()) / 1e6;
}
BENCHMARK(BM_GalleryOpensCatalogueOf10000)->Unit(benchmark::kMillisecond);

// "weather clock 1" typed key by key, then deleted key by key: each step is
// one SetFilter, as the search box calls it on every change.
void BM_GalleryFilterPerKey(benchmark::State& state) {
  lmf::GalleryModel m;
  m.Set(BigCatalogue(), SomeInstalled());
  const std::string typed = "weather clock 1";
  std::int64_t keys = 0;
  for (auto _ : state) {
    for (std::size_t n = 1; n <= typed.size(); ++n, ++keys) m.SetFilter(typed.substr(0, n));
    for (std::size_t n = typed.size(); n-- > 0; ++keys) m.SetFilter(typed.substr(0, n));
    benchmark::DoNotOptimize(m.Rows());
  }
  // Seconds per key typed or deleted.
  state.counters["per_key"] =
      benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GalleryFilterPerKey)->Unit(benchmark::kMillisecond);

}  // namespace
