// The script widget's engine: the memory a photo's Lua state holds with
// each script sample started and drawn (goal: under 1 MB), and the time a
// start (what a reload costs before the redraw) and a paint take.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "samples/script/engine/script_engine.h"

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string SampleFile(const std::string& relative) {
  std::ifstream in(std::string(LMF_SOURCE_DIR) + "/samples/script/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Answers with fixed values and serves files from a map filled beforehand, so disk reads stay out
// of the timed loops.
class Host : public script::Host {
 public:
  std::map<std::string, std::string> files;
  // An unknown name returns false and leaves `bytes` untouched.
  bool ReadSkinFile(const std::string& file, std::string& bytes) override {
    auto it = files.find(file);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
  }
  void RequestRedraw() override {}
  void SettingsChanged() override {}
  void GetSize(int& w, int& h) override { w = 224, h = 204; }
  void SetSize(int, int) override {}
  int Opacity() override { return 100; }
  void SetOpacity(int) override {}
  bool StartDownload(const std::string&) override { return true; }
  bool OpenPage(const std::string&) override { return true; }
  script::LocalTime Now() override {
    script::LocalTime t;
    t.year = 2024, t.month = 5, t.day = 17, t.weekday = 5;
    return t;
  }
  int CpuPercent() override { return 5; }
  int MemoryPercent() override { return 40; }
  // A counter, not a clock: each call moves time on by 1 ms, the first returning 1, however long
  // the script really took.
  uint64_t Milliseconds() override { return ++now; }
  uint64_t now = 0;
};

// Counts the calls and draws nothing, so a timed paint holds no rasterising.
class Canvas : public script::Canvas {
 public:
  int calls = 0;
  void Text(const std::string&, float, float, float, float, const script::TextStyle&) override { ++calls; }
  void Rectangle(float, float, float, float, float, const script::Brush&) override { ++calls; }
  void Ellipse(float, float, float, float, const script::Brush&) override { ++calls; }
  void Line(float, float, float, float, script::Color, float) override { ++calls; }
  // Counts and reports success in one expression: the first call makes `calls` 1, and 1 > 0 is
  // true.
  bool Picture(const std::string&, float, float, float, float, float) override { return ++calls > 0; }
};

// The benchmark argument indexes this array, so its length and the DenseRange bounds below must
// change together.
const char* const kSamples[] = {"package", "calendar", "todo"};

Host SampleHost(int which) {
  Host host;
  std::string dir = kSamples[which];
  host.files["widget.lua"] = SampleFile(dir + "/widget.lua");
  host.files["items.lua"] = SampleFile("todo/items.lua");
  return host;
}

// Memory of the state once started and drawn, as the counters "state_bytes"
// and "peak_bytes".
void BM_ScriptStartAndPaint(benchmark::State& state) {
  Host host = SampleHost(static_cast<int>(state.range(0)));
  script::Engine engine(host);
  Canvas canvas;
  // One engine serves all iterations, so from the second on Start runs on an engine already
  // started and painted.
  for (auto _ : state) {
    engine.Start();
    engine.Paint(canvas, 224, 204);
  }
  if (!engine.Error().empty()) state.SkipWithError(engine.Error().c_str());
  state.counters["state_bytes"] = static_cast<double>(engine.MemoryUsed());
  state.counters["peak_bytes"] = static_cast<double>(engine.MemoryPeak());
  state.SetLabel(kSamples[state.range(0)]);
}
BENCHMARK(BM_ScriptStartAndPaint)->DenseRange(0, 2);

void BM_ScriptPaint(benchmark::State& state) {
  Host host = SampleHost(static_cast<int>(state.range(0)));
  script::Engine engine(host);
  // Started outside the loop, so only painting is timed.
  engine.Start();
  Canvas canvas;
  for (auto _ : state) engine.Paint(canvas, 224, 204);
  if (!engine.Error().empty()) state.SkipWithError(engine.Error().c_str());
  state.SetLabel(kSamples[state.range(0)]);
}
BENCHMARK(BM_ScriptPaint)->DenseRange(0, 2);

}  // namespace
