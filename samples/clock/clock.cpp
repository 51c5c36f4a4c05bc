// Analogue clock: face, hands and a seconds hand. It draws once a second,
// on the second (once a minute without the seconds hand), and not at all
// while the screen is locked or the clock is faded out.
#include <cmath>
#include <memory>

#include "photo.h"
#include "settings_ids.h"

namespace sample {
namespace {

constexpr UINT_PTR kTickTimer = 1;

class AnalogClock : public Photo {
 public:
  AnalogClock() : Photo(L"LmfAnalogClock", {170, 170}) {}

 protected:
  void Load(const std::function<std::string(const char*, const char*)>& read) override {
    seconds_ = read("ShowSeconds", "1") != "0";
  }
  Settings Save() const override { return {{"ShowSeconds", seconds_ ? "1" : "0"}}; }

  void LiveChanged() override {
    if (Live()) {
      Redraw();  // the time went on while nobody looked
      Schedule();
    } else {
      KillTimer(Window(), kTickTimer);
    }
  }

  bool Message(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) override {
    if (msg != WM_TIMER || wParam != kTickTimer) return false;
    Redraw();
    Schedule();
    result = 0;
    return true;
  }

  void Paint(Gdiplus::Graphics& g, int width, int height, float scale) override {
    if (!face_ || static_cast<int>(face_->GetWidth()) != width || static_cast<int>(face_->GetHeight()) != height)
      face_ = DrawFace(width, height, scale);
    g.DrawImage(face_.get(), 0, 0, width, height);

    SYSTEMTIME now;
    GetLocalTime(&now);
    float cx = width / 2.0f, cy = height / 2.0f, r = std::min(cx, cy) - 6 * scale;
    float minutes = now.wMinute + (seconds_ ? now.wSecond / 60.0f : 0.0f);
    float hours = (now.wHour % 12) + minutes / 60.0f;
    Hand(g, cx, cy, hours * 30.0f, r * 0.52f, 6.0f * scale, Gdiplus::Color(255, 40, 44, 52));
    Hand(g, cx, cy, minutes * 6.0f, r * 0.78f, 4.0f * scale, Gdiplus::Color(255, 40, 44, 52));
    if (seconds_) Hand(g, cx, cy, now.wSecond * 6.0f, r * 0.86f, 1.6f * scale, Gdiplus::Color(255, 214, 56, 48));
    Gdiplus::SolidBrush hub(Gdiplus::Color(255, 214, 56, 48));
    g.FillEllipse(&hub, cx - 4 * scale, cy - 4 * scale, 8 * scale, 8 * scale);
  }

  void DialogInit(HWND dlg) override { CheckDlgButton(dlg, IDC_SECONDS, seconds_ ? BST_CHECKED : BST_UNCHECKED); }

  bool DialogApply(HWND dlg) override {
    seconds_ = IsDlgButtonChecked(dlg, IDC_SECONDS) == BST_CHECKED;
    if (Live()) Schedule();
    return true;
  }

 private:
  // Wakes up just after the next second (or minute) begins.
  void Schedule() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    UINT ms = 1000u - now.wMilliseconds;
    if (!seconds_) ms += (59u - now.wSecond) * 1000u;
    SetTimer(Window(), kTickTimer, ms + 15, nullptr);
  }

  static void Hand(Gdiplus::Graphics& g, float cx, float cy, float degrees, float length, float thickness,
                   const Gdiplus::Color& color) {
    float rad = degrees * 3.14159265f / 180.0f;
    Gdiplus::Pen pen(color, thickness);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    float back = length * 0.15f;
    g.DrawLine(&pen, cx - std::sin(rad) * back, cy + std::cos(rad) * back, cx + std::sin(rad) * length,
               cy - std::cos(rad) * length);
  }

  // The face changes only with the size: drawn once, then copied.
  static std::unique_ptr<Gdiplus::Bitmap> DrawFace(int width, int height, float scale) {
    auto face = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
    Gdiplus::Graphics g(face.get());
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    float cx = width / 2.0f, cy = height / 2.0f, r = std::min(cx, cy) - 6 * scale;
    Gdiplus::SolidBrush shadow(Gdiplus::Color(60, 0, 0, 0));
    g.FillEllipse(&shadow, cx - r + 2 * scale, cy - r + 3 * scale, 2 * r, 2 * r);
    Gdiplus::GraphicsPath disc;
    disc.AddEllipse(cx - r, cy - r, 2 * r, 2 * r);
    Gdiplus::PathGradientBrush light(&disc);
    light.SetCenterColor(Gdiplus::Color(255, 255, 255, 255));
    Gdiplus::Color rim(255, 214, 220, 228);
    INT count = 1;
    light.SetSurroundColors(&rim, &count);
    g.FillPath(&light, &disc);
    Gdiplus::Pen bezel(Gdiplus::Color(255, 70, 78, 92), 4 * scale);
    g.DrawEllipse(&bezel, cx - r, cy - r, 2 * r, 2 * r);
    Gdiplus::Pen major(Gdiplus::Color(255, 40, 44, 52), 2.5f * scale), minor(Gdiplus::Color(255, 120, 126, 136), scale);
    for (int i = 0; i < 60; ++i) {
      float rad = i * 6.0f * 3.14159265f / 180.0f;
      bool hour = i % 5 == 0;
      float inner = r - (hour ? 12 : 6) * scale, outer = r - 4 * scale;
      g.DrawLine(hour ? &major : &minor, cx + std::sin(rad) * inner, cy - std::cos(rad) * inner,
                 cx + std::sin(rad) * outer, cy - std::cos(rad) * outer);
    }
    Gdiplus::Font font(&UiFontFamily(), 13 * scale, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::StringFormat centred;
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush ink(Gdiplus::Color(255, 40, 44, 52));
    const wchar_t* numbers[] = {L"12", L"3", L"6", L"9"};
    for (int i = 0; i < 4; ++i) {
      float rad = i * 90.0f * 3.14159265f / 180.0f, d = r - 24 * scale;
      Gdiplus::RectF box(cx + std::sin(rad) * d - 14 * scale, cy - std::cos(rad) * d - 10 * scale, 28 * scale,
                         20 * scale);
      g.DrawString(numbers[i], -1, &font, box, &centred, &ink);
    }
    return face;
  }

  bool seconds_ = true;
  std::unique_ptr<Gdiplus::Bitmap> face_;
};

}  // namespace

std::shared_ptr<Photo> CreatePhoto() { return std::make_shared<AnalogClock>(); }

}  // namespace sample
