// Installing and writing packages against Info-ZIP on the same data in the
// same run: a 50 MB package of 500 files, extracted by InstallPackage and by
// `unzip -o -q`, and 50 MB packed by the ZIP port and by `zip -6`. The
// counter "ratio" is our time over the tool's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "packages/package.h"
#include "adapters/libzip/zip_libzip.h"
#include "settings/UntPub.h"
#include "tests/fakes/fakes.h"

namespace {

using Clock = std::chrono::steady_clock;

// The host builds paths with backslashes; here they become the slashes the real file system needs.
std::string Posix(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The Files port on the real file system, for AppDir = a scratch folder.
class PosixFiles : public lmf::Files {
 public:
  // Takes the size from the end position and reads the whole file in one call; a short read counts
  // as failure.
  bool Read(const std::string& path, std::string& data) override {
    FILE* f = std::fopen(Posix(path).c_str(), "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    data.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    bool ok = std::fread(&data[0], 1, data.size(), f) == data.size();
    std::fclose(f);
    return ok;
  }
  bool Write(const std::string& path, const std::string& data, std::string& error) override {
    // The data goes to a temporary name beside the target and is renamed over it, so the target's
    // name never shows a half-written file.
    std::string target = Posix(path), temp = target + ".tmp~";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // The file is closed whatever the write gave, and a failing close counts too, since buffered
    // bytes may reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(temp.c_str(), target.c_str()) == 0;
  }
  bool Exists(const std::string& path) override {
    struct stat st;
    // Folders do not count as existing files; a symbolic link is judged by what it points to.
    return stat(Posix(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  std::vector<std::string> List(const std::string&, const std::string&) override { return {}; }
  bool MakeFolder(const std::string& path) override {
    // A name that is already there counts as success, so later rounds can install over the same
    // folders.
    return mkdir(Posix(path).c_str(), 0755) == 0 || errno == EEXIST;
  }
  std::uint32_t Attributes(const std::string& path) override {
    struct stat st;
    // lstat looks at a link itself, not at its target; otherwise the 0x400 case could not occur.
    if (lstat(Posix(path).c_str(), &st) != 0) return kNoFile;
    return S_ISDIR(st.st_mode) ? 0x10 : S_ISLNK(st.st_mode) ? 0x400 : 0x80;
  }
  bool SetAttributes(const std::string&, std::uint32_t) override { return true; }
  std::unique_ptr<lmf::FileReader> OpenRead(const std::string& path) override {
    int fd = open(Posix(path).c_str(), O_RDONLY);
    if (fd < 0) return nullptr;
    return std::make_unique<Reader>(fd);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return std::rename(Posix(from).c_str(), Posix(to).c_str()) == 0;
  }
  bool Duplicate(const std::string& from, const std::string& to) override {
    // Copies through memory, and by way of Write also gets the temporary name and the rename.
    std::string data, error;
    return Read(from, data) && Write(to, data, error);
  }
  bool RemoveFile(const std::string& path) override { return unlink(Posix(path).c_str()) == 0; }
  bool RemoveFolder(const std::string& path) override { return rmdir(Posix(path).c_str()) == 0; }
  void RemoveLeftovers(const std::string&) override {}

 private:
  // Owns the descriptor from construction on and closes it when destroyed.
  class Reader : public lmf::FileReader {
   public:
    explicit Reader(int fd) : fd_(fd) {}
    ~Reader() override { close(fd_); }
    std::uint64_t Size() override {
      struct stat st;
      return fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
      // pread takes the offset with the call and leaves the descriptor's position alone, so reads
      // may come in any order. At the end of the file it gives true with got = 0; only an error
      // gives false.
      ssize_t n = pread(fd_, buffer, size, static_cast<off_t>(offset));
      got = n > 0 ? static_cast<std::size_t>(n) : 0;
      return n >= 0;
    }

   private:
    int fd_;
  };
};

// Answers every box at once with 1, so a message cannot hold up a timed run.
class Prompts : public lmf::Prompts {
 public:
  int Show(lmf::BoxOwner, const std::string&, const std::string&, unsigned) override { return 1; }
};

struct Data {
  std::string root, tree, package;
  std::vector<lmf::ZipSource> sources;
};

// 500 files of 100 KB: text-like data that deflates about as pictures and
// widget files of a real package do not, half random, half repetitive.
const Data& TestData() {
  // Made at the first call and shared by both benchmarks; the same files exist in memory for the
  // ZIP port, as a tree on disk for zip, and packed for the extraction.
  static Data d = [] {
    Data d;
    char pattern[] = "/tmp/lmf-bench-XXXXXX";
    d.root = mkdtemp(pattern);
    d.tree = d.root + "/tree";
    d.package = d.root + "/bench.LMFWidget";
    // A fixed seed gives the same bytes in every run, so results can be compared.
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
      // Fifty files to a folder: file 120 becomes plugins/w2/file120.bin.
      std::string folder = "plugins/w" + std::to_string(i / 50);
      std::string data(100 * 1024, '\0');
      for (std::size_t j = 0; j < data.size(); ++j)
        data[j] = j % 2048 < 1024 ? static_cast<char>(rng()) : static_cast<char>('a' + (j / 7) % 26);
      d.sources.push_back({folder + "/file" + std::to_string(i) + ".bin", std::move(data)});
    }
    for (const auto& s : d.sources) {
      std::string path = d.tree + "/" + s.name;
      std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
      std::ofstream(path, std::ios::binary) << s.data;
    }
    std::system(("cd '" + d.tree + "' && zip -q -r -6 '" + d.package + "' plugins").c_str());
    return d;
  }();
  return d;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The times are shown per round, the ratio from the totals: 1.5 s against 3 s over three rounds
// gives 0.5 s, 1 s and a ratio of 0.5. Below 1 we are faster.
void Report(benchmark::State& state, double ourTime, const char* tool, double toolTime) {
  state.counters["ours_s"] = ourTime / state.iterations();
  state.counters[std::string(tool) + "_s"] = toolTime / state.iterations();
  state.counters["ratio"] = ourTime / toolTime;
}

// Both sides unpack the same package, each into its own folder, so neither meets the other's
// files. From the second round on, both replace files already there.
void BM_ExtractVsUnzip(benchmark::State& state) {
  const Data& d = TestData();
  PosixFiles files;
  Prompts prompts;
  lmf::LibZip zip;
  lmf::test::FakeApplication application;  // holds the install lock
  lmf::Host p;
  p.ports.files = &files;
  p.ports.prompts = &prompts;
  p.ports.zip = &zip;
  p.ports.application = &application;
  std::string ours = d.root + "/ours", theirs = d.root + "/theirs";
  mkdir(ours.c_str(), 0755);
  mkdir(theirs.c_str(), 0755);
  // File names are appended directly to AppDir, so it has to end in a separator.
  p.app.AppDir = ours + "/";
  double ourTime = 0, toolTime = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!lmf::InstallPackage(p.ports, p.app, d.package)) state.SkipWithError("install failed");
    ourTime += Seconds(t0);
    t0 = Clock::now();
    // The tool's time includes starting a shell and the process; -o keeps unzip from asking before
    // it overwrites.
    if (std::system(("unzip -o -q '" + d.package + "' -d '" + theirs + "'").c_str()) != 0)
      state.SkipWithError("unzip failed");
    toolTime += Seconds(t0);
  }
  Report(state, ourTime, "unzip", toolTime);
}

// Our side packs from memory and the tool from the tree on disk, both at level 6, and both times
// include writing the archive.
void BM_WriteVsZip(benchmark::State& state) {
  const Data& d = TestData();
  lmf::LibZip zip;
  std::string out = d.root + "/ours.zip", theirs = d.root + "/theirs.zip";
  double ourTime = 0, toolTime = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string bytes;
    if (!zip.Make(d.sources, 6, bytes)) state.SkipWithError("make failed");
    // The temporary stream is closed at the end of this statement, so the clock is read after the
    // bytes were handed to the system.
    std::ofstream(out, std::ios::binary) << bytes;
    ourTime += Seconds(t0);
    // zip updates an archive that exists, so the old one goes first, outside both times.
    std::remove(theirs.c_str());
    t0 = Clock::now();
    if (std::system(("cd '" + d.tree + "' && zip -q -r -6 '" + theirs + "' plugins").c_str()) != 0)
      state.SkipWithError("zip failed");
    toolTime += Seconds(t0);
  }
  Report(state, ourTime, "zip", toolTime);
}

// Real time is needed because the tool's work happens in a child process, whose processor time is
// not counted as ours. Three rounds are fixed, as each handles about 50 MB twice.
BENCHMARK(BM_ExtractVsUnzip)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteVsZip)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
