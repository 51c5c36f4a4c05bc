// Scripts and the reload watcher's event batches, as outside input: any
// bytes run as widget.lua (under small budgets, every entry of the photo
// called) and read as a batch of folder changes must neither crash nor
// break the sandbox's rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "samples/script/engine/reload_events.h"
#include "samples/script/engine/script_engine.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// A name inside the skin folder: parts between '/', none empty, "." or "..",
// no drive or stream.
bool Inside(const std::string& name) {
  if (name.empty() || name.find(':') != std::string::npos || name.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string part = name.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

class Host : public script::Host {
 public:
  std::string source;
  bool ReadSkinFile(const std::string& file, std::string& bytes) override {
    // The names the engine lets through stay inside the skin folder.
    CHECK(Inside(file));
    if (file != "widget.lua") return false;
    bytes = source;
    return true;
  }
  void RequestRedraw() override {}
  void SettingsChanged() override {}
  void GetSize(int& w, int& h) override { w = 100, h = 80; }
  void SetSize(int, int) override {}
  int Opacity() override { return 100; }
  void SetOpacity(int) override {}
  bool StartDownload(const std::string& url) override {
    CHECK(script::IsWebAddress(url));
    return true;
  }
  bool OpenPage(const std::string& url) override {
    CHECK(script::IsWebAddress(url));
    return true;
  }
  script::LocalTime Now() override { return {}; }
  int CpuPercent() override { return 1; }
  int MemoryPercent() override { return 2; }
  uint64_t Milliseconds() override { return now += 1; }
  uint64_t now = 0;
};

class Canvas : public script::Canvas {
 public:
  void Text(const std::string&, float, float, float, float, const script::TextStyle&) override {}
  void Rectangle(float, float, float, float, float, const script::Brush&) override {}
  void Ellipse(float, float, float, float, const script::Brush&) override {}
  void Line(float, float, float, float, script::Color, float) override {}
  bool Picture(const std::string& file, float, float, float, float, float) override {
    CHECK(script::SkinFileName(file) == file);
    return false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 1) {
    script::ChangesAskForReload(data + 1, size - 1);
    CHECK(script::UnescapeSetting(script::EscapeSetting(rest)) == rest);
    std::string name = script::SkinFileName(rest);
    CHECK(name.empty() || Inside(name));
    return 0;
  }
  Host host;
  host.source = rest;
  script::Limits limits;
  limits.instructions = 200'000;
  limits.milliseconds = 2'000;
  limits.memoryBytes = 4u << 20;
  {
    script::Engine engine(host, limits);
    engine.Start();
    Canvas canvas;
    engine.Paint(canvas, 100, 80);
    engine.Click(1, 2);
    engine.DoubleClick(3, 4);
    engine.Wheel(-1, 5, 6);
    engine.RunTimers(host.now + 100000);
    engine.Downloaded(true, "body");
    engine.Paint(canvas, 100, 80);
    CHECK(engine.MemoryPeak() <= limits.memoryBytes);
    engine.Stop();
    CHECK(engine.MemoryUsed() == 0);
  }
  return 0;
}
