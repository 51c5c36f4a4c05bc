// Theme operations on themes of 10, 100 and 1,000 photos, over the fakes.
// Each operation reads and writes the theme file a fixed number of times, so
// its cost should grow with the file's size and no faster.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "tests/fakes/fakes.h"
#include "themes/theme.h"
#include "widgets/running_photos.h"

namespace lmf {
namespace {

constexpr char kTheme[] = "C:\\APP\\Themes\\Bench.lmfTheme";
constexpr char kThemeKey[] = "c:\\app\\themes\\bench.lmftheme";

// A theme of `count` photos as the widgets leave it: every section full.
std::string ThemeText(int count) {
  std::string text = "[Info]\r\nAuthor=Bench\r\nGlimraVersion=120\r\nNumberOfFrimlet=" + std::to_string(count) +
                     "\r\n\r\n";
  for (int i = 0; i < count; ++i) {
    text += "[frimlet-" + std::to_string(i) +
            "]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET.ini\r\nName=Clock\r\nAuthor=Someone\r\n"
            "Notes=A clock|with hands\r\nVersion=120\r\ndllName=clock.dll\r\n"
            "FormState=1/255/0/0/0/1/300|150|128|128/\r\nFace=round\r\nAlarm=07:30\r\n\r\n";
  }
  return text;
}

struct BenchHost : test::FakeHost {
  explicit BenchHost(int count) {
    files.MakeFolder("C:\\APP\\Themes");
    files.Put("C:\\APP\\plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\n");
    widgets.Add("C:\\APP\\Res\\Dll\\clock.dll");
    p.app.MainWindowHandle = 0xB0;
    files.Put(kTheme, ThemeText(count));
    Restart();
  }
  // The theme loaded afresh with every photo running.
  void Restart() {
    p.photos.StopAll();
    LoadTheme(p.photos, p.themeFile, "Bench.lmfTheme");
    p.photos.StartAll();
    widgets.calls.clear();
  }
  // Theme file reads and writes per operation, shown beside the timings.
  void Report(benchmark::State& state) {
    const double ops = static_cast<double>(state.iterations());
    state.counters["reads/op"] = files.reads[kThemeKey] / ops;
    state.counters["writes/op"] = files.writes[kThemeKey] / ops;
  }
};

void BM_LoadTheme(benchmark::State& state) {
  BenchHost h(static_cast<int>(state.range(0)));
  h.files.reads.clear();
  for (auto _ : state) {
    LoadTheme(h.p.photos, h.p.themeFile, "Bench.lmfTheme");
    benchmark::DoNotOptimize(h.p.photos.List().data());
  }
  h.Report(state);
}

void BM_SaveThemeRenumbering(benchmark::State& state) {
  BenchHost h(static_cast<int>(state.range(0)));
  h.files.reads.clear();
  for (auto _ : state) {
    SaveTheme(h.p.photos, h.p.themeFile, h.p.desk, "Bench.lmfTheme", true);
    state.PauseTiming();
    h.widgets.calls.clear();
    state.ResumeTiming();
  }
  h.Report(state);
}

void BM_RemovePlugin(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchHost h(count);
  const std::string full = ThemeText(count);
  std::map<std::string, int> reads, writes;
  h.files.reads.clear();
  h.files.writes.clear();
  for (auto _ : state) {
    h.p.photos.Remove(count / 2);
    state.PauseTiming();
    for (auto& [k, v] : h.files.reads) reads[k] += v;
    for (auto& [k, v] : h.files.writes) writes[k] += v;
    h.files.Put(kTheme, full);
    h.Restart();
    h.files.reads.clear();
    h.files.writes.clear();
    state.ResumeTiming();
  }
  h.files.reads = reads;
  h.files.writes = writes;
  h.Report(state);
}

BENCHMARK(BM_LoadTheme)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveThemeRenumbering)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemovePlugin)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lmf
