// System meter: processor and memory use as two bars with figures, sampled
// every 2 seconds while someone can see it, drawn only when a figure changes,
// and then only that figure's row, on the panel drawn once.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "photo.h"

namespace sample {
namespace {

constexpr UINT_PTR kSampleTimer = 1;
constexpr UINT kSamplePeriodMs = 2000;

ULONGLONG Ticks(const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

class SystemMeter : public Photo {
 public:
  SystemMeter() : Photo(L"LmfSystemMeter", {210, 86}) {}

 protected:
  void Started() override { Sample(); }

  void LiveChanged() override {
    if (Live()) {
      SetTimer(Window(), kSampleTimer, kSamplePeriodMs, nullptr);
    } else {
      KillTimer(Window(), kSampleTimer);
    }
  }

  bool Message(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) override {
    if (msg != WM_TIMER || wParam != kSampleTimer) return false;
    Sample();
    result = 0;
    return true;
  }

  void Paint(Gdiplus::Graphics& g, int width, int height, float scale) override {
    // The panel, the labels and the empty tracks are drawn once for the
    // size and then copied; only the bars and figures are drawn each time.
    if (!panel_ || !panel_->Fits(width, height)) panel_ = DrawPanel(width, height, scale);
    size_ = {width, height};
    scale_ = scale;
    panel_->CopyTo(Pixels(), {width, height}, Changed());
    Gdiplus::SolidBrush ink(Gdiplus::Color(255, 235, 238, 242));
    Gdiplus::StringFormat right;
    right.SetAlignment(Gdiplus::StringAlignmentFar);
    right.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    wchar_t figure[32];
    float barLeft = 70 * scale, barRight = width - 58 * scale, barHeight = 10 * scale;
    const int percents[] = {cpu_, memory_};
    const Gdiplus::Color colors[] = {Gdiplus::Color(255, 92, 184, 92), Gdiplus::Color(255, 66, 139, 202)};
    for (int i = 0; i < 2; ++i) {
      RECT row = Row(i), overlap;
      if (!IntersectRect(&overlap, &row, &Changed())) continue;
      float y = (16 + i * 32) * scale;
      Gdiplus::SolidBrush fill(colors[i]);
      int percent = percents[i] < 0 ? 0 : percents[i];
      g.FillRectangle(&fill, barLeft, y + 2 * scale, (barRight - barLeft) * percent / 100.0f, barHeight);
      if (percents[i] < 0) {
        std::swprintf(figure, 32, L"--");
      } else {
        std::swprintf(figure, 32, L"%d %%", percents[i]);
      }
      DrawLabel(g, figure, 12 * scale, Gdiplus::FontStyleRegular,
               Gdiplus::RectF(barRight, y - 2 * scale, width - barRight - 10 * scale, 18 * scale), right, ink);
    }
  }

 private:
  void Sample() {
    FILETIME idle, kernel, user;
    int cpu = cpu_;
    if (GetSystemTimes(&idle, &kernel, &user)) {
      ULONGLONG i = Ticks(idle), busy = Ticks(kernel) + Ticks(user);  // kernel time includes idle time
      if (lastBusy_ && busy > lastBusy_) {
        ULONGLONG total = busy - lastBusy_, idleDelta = i - lastIdle_;
        cpu = static_cast<int>((total - std::min(idleDelta, total)) * 100 / total);
      }
      lastIdle_ = i;
      lastBusy_ = busy;
    }
    MEMORYSTATUSEX mem{};
    mem.dwLength = sizeof mem;
    int memory = GlobalMemoryStatusEx(&mem) ? static_cast<int>(mem.dwMemoryLoad) : memory_;
    // Nothing is drawn when the figures (and so the bars) stay as they are,
    // and only the row whose figure changed when one does.
    if (cpu == cpu_ && memory == memory_) return;
    RECT part{}, cpuRow = Row(0), memoryRow = Row(1);
    if (cpu != cpu_) part = cpuRow;
    if (memory != memory_) UnionRect(&part, &part, &memoryRow);
    cpu_ = cpu;
    memory_ = memory;
    wchar_t caption[64];
    std::swprintf(caption, 64, L"CPU %d%%, memory %d%%", cpu_ < 0 ? 0 : cpu_, memory_);
    SetWindowTextW(Window(), caption);
    Redraw(&part);
  }

  // The pixels of row `i` that change with its figure: its bar and figure.
  RECT Row(int i) const {
    float y = (16 + i * 32) * scale_;
    return {static_cast<LONG>(70 * scale_) - 1, static_cast<LONG>(y - 3 * scale_),
            static_cast<LONG>(size_.cx - 9 * scale_) + 1, static_cast<LONG>(y + 17 * scale_) + 1};
  }

  static std::unique_ptr<Layer> DrawPanel(int width, int height, float scale) {
    auto layer = std::make_unique<Layer>(width, height);
    Gdiplus::Graphics g(layer->Bitmap());
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    Gdiplus::GraphicsPath panel;
    float radius = 10 * scale, w = static_cast<float>(width) - 1, h = static_cast<float>(height) - 1;
    AddRoundedRect(panel, Gdiplus::RectF(0.0f, 0.0f, w, h), 2 * radius);
    Gdiplus::SolidBrush back(Gdiplus::Color(215, 24, 28, 36));
    g.FillPath(&back, &panel);
    Gdiplus::Pen rim(Gdiplus::Color(120, 255, 255, 255), scale);
    g.DrawPath(&rim, &panel);
    Gdiplus::SolidBrush ink(Gdiplus::Color(255, 235, 238, 242)), track(Gdiplus::Color(255, 60, 66, 78));
    Gdiplus::StringFormat leftAligned;
    float left = 12 * scale, barLeft = 70 * scale, barRight = width - 58 * scale, barHeight = 10 * scale;
    const wchar_t* labels[] = {L"CPU", L"Memory"};
    for (int i = 0; i < 2; ++i) {
      float y = (16 + i * 32) * scale;
      DrawLabel(g, labels[i], 12 * scale, Gdiplus::FontStyleRegular,
               Gdiplus::RectF(left, y - 2 * scale, barLeft - left, 18 * scale), leftAligned, ink);
      g.FillRectangle(&track, barLeft, y + 2 * scale, barRight - barLeft, barHeight);
    }
    return layer;
  }

  int cpu_ = -1, memory_ = -1;
  std::unique_ptr<Layer> panel_;
  SIZE size_{210, 86};
  float scale_ = 1;
  ULONGLONG lastIdle_ = 0, lastBusy_ = 0;
};

}  // namespace

std::shared_ptr<Photo> CreatePhoto() { return std::make_shared<SystemMeter>(); }

}  // namespace sample
