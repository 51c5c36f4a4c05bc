// The INI engine against the least any reader must do: split the same bytes
// into lines. Sizes from 1 MB to 10 MB (100,000 keys) show linear growth.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "settings/ini_file.h"

namespace {

// `keys` keys in sections of 100, about 100 bytes a line.
std::string MakeIni(int keys) {
  std::string text;
  text.reserve(static_cast<size_t>(keys) * 104);
  for (int i = 0; i < keys; ++i) {
    if (i % 100 == 0) text += "[frimlet-" + std::to_string(i / 100) + "]\r\n";
    text += "Key" + std::to_string(i) + "=" + std::string(88, static_cast<char>('a' + i % 26)) + "\r\n";
  }
  return text;
}

void BM_SplitLinesBaseline(benchmark::State& state) {
  const std::string text = MakeIni(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    size_t lines = 0, pos = 0;
    std::string_view v(text);
    while (pos < v.size()) {
      size_t end = v.find('\n', pos);
      if (end == std::string_view::npos) end = v.size();
      std::string line(v.substr(pos, end - pos));
      benchmark::DoNotOptimize(line);
      ++lines;
      pos = end + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_IniRead(benchmark::State& state) {
  const std::string text = MakeIni(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lmf::IniFile ini(text);
    benchmark::DoNotOptimize(ini.ReadString("frimlet-0", "Key0", ""));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_IniReadChangeRewrite(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const std::string text = MakeIni(keys);
  for (auto _ : state) {
    lmf::IniFile ini(text);
    ini.WriteInteger("Info", "NumberOfFrimlet", keys / 100);
    ini.WriteString("frimlet-0", "Key0", "changed");
    std::string out = ini.Text();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_SplitLinesBaseline)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniRead)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniReadChangeRewrite)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
