// System meter: processor and memory use as two bars with figures, sampled
// every 2 seconds while someone can see it, drawn only when a figure changes.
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
    Gdiplus::GraphicsPath panel;
    float radius = 10 * scale, w = static_cast<float>(width) - 1, h = static_cast<float>(height) - 1;
    panel.AddArc(0.0f, 0.0f, 2 * radius, 2 * radius, 180, 90);
    panel.AddArc(w - 2 * radius, 0.0f, 2 * radius, 2 * radius, 270, 90);
    panel.AddArc(w - 2 * radius, h - 2 * radius, 2 * radius, 2 * radius, 0, 90);
    panel.AddArc(0.0f, h - 2 * radius, 2 * radius, 2 * radius, 90, 90);
    panel.CloseFigure();
    Gdiplus::SolidBrush back(Gdiplus::Color(215, 24, 28, 36));
    g.FillPath(&back, &panel);
    Gdiplus::Pen rim(Gdiplus::Color(120, 255, 255, 255), scale);
    g.DrawPath(&rim, &panel);

    Gdiplus::Font font(&UiFontFamily(), 12 * scale, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush ink(Gdiplus::Color(255, 235, 238, 242));
    Gdiplus::StringFormat right;
    right.SetAlignment(Gdiplus::StringAlignmentFar);
    wchar_t figure[32];
    float left = 12 * scale, barLeft = 70 * scale, barRight = width - 52 * scale, barHeight = 10 * scale;
    struct Row {
      const wchar_t* label;
      int percent;
      Gdiplus::Color color;
    } rows[] = {{L"CPU", cpu_, Gdiplus::Color(255, 92, 184, 92)}, {L"Memory", memory_, Gdiplus::Color(255, 66, 139, 202)}};
    for (int i = 0; i < 2; ++i) {
      float y = (16 + i * 32) * scale;
      g.DrawString(rows[i].label, -1, &font, Gdiplus::PointF(left, y - 2 * scale), &ink);
      Gdiplus::SolidBrush track(Gdiplus::Color(255, 60, 66, 78)), fill(rows[i].color);
      g.FillRectangle(&track, barLeft, y + 2 * scale, barRight - barLeft, barHeight);
      int percent = rows[i].percent < 0 ? 0 : rows[i].percent;
      g.FillRectangle(&fill, barLeft, y + 2 * scale, (barRight - barLeft) * percent / 100.0f, barHeight);
      if (rows[i].percent < 0) {
        std::swprintf(figure, 32, L"--");
      } else {
        std::swprintf(figure, 32, L"%d %%", rows[i].percent);
      }
      g.DrawString(figure, -1, &font, Gdiplus::RectF(barRight, y - 2 * scale, width - barRight - 10 * scale, 18 * scale),
                   &right, &ink);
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
    if (cpu == cpu_ && memory == memory_) return;
    cpu_ = cpu;
    memory_ = memory;
    wchar_t caption[64];
    std::swprintf(caption, 64, L"CPU %d%%, memory %d%%", cpu_ < 0 ? 0 : cpu_, memory_);
    SetWindowTextW(Window(), caption);
    Redraw();
  }

  int cpu_ = -1, memory_ = -1;
  ULONGLONG lastIdle_ = 0, lastBusy_ = 0;
};

}  // namespace

std::shared_ptr<Photo> CreatePhoto() { return std::make_shared<SystemMeter>(); }

}  // namespace sample
