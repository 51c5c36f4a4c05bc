// The INI engine against the least any reader must do: split the same bytes
// into lines, one string per line. Read: from a text in memory, which the
// engine copies; Load: as a file is loaded, the bytes handed over. Each size runs the baseline and the engine
// side by side; sizes from 10 KB (100 keys) to 50 MB (500,000 keys) show
// whether the time per byte stays flat. scripts/bench prints the ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "settings/ini_file.h"
#include "tests/unit/ini_reference.h"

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

template <class Ini>
void BM_IniRead(benchmark::State& state) {
  const std::string text = MakeIni(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Ini ini(text);
    benchmark::DoNotOptimize(ini.ReadString("frimlet-0", "Key0", ""));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

template <class Ini>
void BM_IniReadChangeRewrite(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const std::string text = MakeIni(keys);
  for (auto _ : state) {
    Ini ini(text);
    ini.WriteInteger("Info", "NumberOfFrimlet", keys / 100);
    ini.WriteString("frimlet-0", "Key0", "changed");
    std::string out = ini.Text();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// As LoadIni reads a file: the bytes that were read are handed over, not
// copied. Making that copy stands for reading the file and is not timed; the
// ini's end, which frees it, is.
template <class Use>
void Load(benchmark::State& state, Use use) {
  const std::string text = MakeIni(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string file = text;
    auto start = std::chrono::steady_clock::now();
    {
      lmf::IniFile ini;
      ini.TakeText(std::move(file));
      use(ini);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_IniLoad(benchmark::State& state) {
  Load(state, [](lmf::IniFile& ini) { benchmark::DoNotOptimize(ini.ReadString("frimlet-0", "Key0", "")); });
}

void BM_IniLoadChangeRewrite(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  Load(state, [keys](lmf::IniFile& ini) {
    ini.WriteInteger("Info", "NumberOfFrimlet", keys / 100);
    ini.WriteString("frimlet-0", "Key0", "changed");
    std::string out = ini.Text();
    benchmark::DoNotOptimize(out);
  });
}

// The baseline and the engine one after the other at each size (10 KB to
// 50 MB), so that a change of load on the machine hits both alike.
const bool kRegistered = [] {
  for (int keys : {100, 1000, 10000, 50000, 100000, 500000}) {
    benchmark::RegisterBenchmark("BM_SplitLinesBaseline", BM_SplitLinesBaseline)->Arg(keys);
    benchmark::RegisterBenchmark("BM_IniRead", BM_IniRead<lmf::IniFile>)->Arg(keys);
    benchmark::RegisterBenchmark("BM_IniReadChangeRewrite", BM_IniReadChangeRewrite<lmf::IniFile>)->Arg(keys);
    benchmark::RegisterBenchmark("BM_IniLoad", BM_IniLoad)->Arg(keys)->UseManualTime();
    benchmark::RegisterBenchmark("BM_IniLoadChangeRewrite", BM_IniLoadChangeRewrite)->Arg(keys)->UseManualTime();
    // The engine as it was (one string per line), for the before and after.
    benchmark::RegisterBenchmark("BM_FormerIniRead", BM_IniRead<lmf::reference::IniFile>)->Arg(keys);
    benchmark::RegisterBenchmark("BM_FormerIniReadChangeRewrite", BM_IniReadChangeRewrite<lmf::reference::IniFile>)
        ->Arg(keys);
  }
  return true;
}();

}  // namespace
