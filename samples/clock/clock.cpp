// Analogue clock: face, hands and a seconds hand. It draws once a second,
// on the second (once a minute without the seconds hand), and not at all
// while the screen is locked or the clock is hidden or faded out. The face
// is drawn once and copied; a tick draws again only where the hands were
// and are.
#include <algorithm>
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
    // Only where the hands were and where they are now is drawn again.
    RECT before = handsBox_;
    hands_ = Now();
    RECT after = HandsBox(hands_), part;
    UnionRect(&part, &before, &after);
    tick_ = true;
    Redraw(&part);
    tick_ = false;
    Schedule();
    result = 0;
    return true;
  }

  void Paint(Gdiplus::Graphics& g, int width, int height, float scale) override {
    // The face is drawn once for its size, and then only copied.
    if (!face_ || !face_->Fits(width, height)) face_ = DrawFace(width, height, scale);
    face_->CopyTo(Pixels(), {width, height}, Changed());
    size_ = {width, height};
    scale_ = scale;
    if (!tick_) hands_ = Now();  // a tick chose them, and the part to draw
    for (const Hand& hand : hands_.hands)
      if (hand.length > 0) DrawHand(g, hand);
    Gdiplus::SolidBrush hub(Gdiplus::Color(255, 214, 56, 48));
    g.FillEllipse(&hub, hands_.cx - 4 * scale, hands_.cy - 4 * scale, 8 * scale, 8 * scale);
    handsBox_ = HandsBox(hands_);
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

  struct Hand {
    float degrees, length, thickness;
    Gdiplus::Color color;
  };
  struct Hands {
    float cx, cy;
    Hand hands[3];  // hour, minute, second (length 0 without seconds)
  };

  // Where the hands stand now, in the window's pixels.
  Hands Now() const {
    SYSTEMTIME now;
    GetLocalTime(&now);
    float cx = size_.cx / 2.0f, cy = size_.cy / 2.0f, r = std::min(cx, cy) - 6 * scale_;
    float minutes = now.wMinute + (seconds_ ? now.wSecond / 60.0f : 0.0f);
    float hours = (now.wHour % 12) + minutes / 60.0f;
    Gdiplus::Color ink(255, 40, 44, 52), red(255, 214, 56, 48);
    return {cx,
            cy,
            {{hours * 30.0f, r * 0.52f, 6.0f * scale_, ink},
             {minutes * 6.0f, r * 0.78f, 4.0f * scale_, ink},
             {now.wSecond * 6.0f, seconds_ ? r * 0.86f : 0.0f, 1.6f * scale_, red}}};
  }

  static void Ends(const Hands& all, const Hand& hand, Gdiplus::PointF& from, Gdiplus::PointF& to) {
    float rad = hand.degrees * 3.14159265f / 180.0f, back = hand.length * 0.15f;
    from = {all.cx - std::sin(rad) * back, all.cy + std::cos(rad) * back};
    to = {all.cx + std::sin(rad) * hand.length, all.cy - std::cos(rad) * hand.length};
  }

  void DrawHand(Gdiplus::Graphics& g, const Hand& hand) const {
    Gdiplus::PointF from, to;
    Ends(Hands{size_.cx / 2.0f, size_.cy / 2.0f, {}}, hand, from, to);
    Gdiplus::Pen pen(hand.color, hand.thickness);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    g.DrawLine(&pen, from, to);
  }

  // The pixels the hands and the hub cover, with a margin for antialiasing.
  RECT HandsBox(const Hands& all) const {
    float margin = 8 * scale_ + 2;  // the hub and the widest round cap
    float left = all.cx - margin, top = all.cy - margin, right = all.cx + margin, bottom = all.cy + margin;
    for (const Hand& hand : all.hands) {
      if (hand.length <= 0) continue;
      Gdiplus::PointF from, to;
      Ends(all, hand, from, to);
      float pad = hand.thickness / 2 + 2;
      left = std::min({left, from.X - pad, to.X - pad});
      right = std::max({right, from.X + pad, to.X + pad});
      top = std::min({top, from.Y - pad, to.Y - pad});
      bottom = std::max({bottom, from.Y + pad, to.Y + pad});
    }
    return {static_cast<LONG>(std::floor(left)), static_cast<LONG>(std::floor(top)),
            static_cast<LONG>(std::ceil(right)), static_cast<LONG>(std::ceil(bottom))};
  }

  // The face changes only with the size: drawn once, then copied.
  static std::unique_ptr<Layer> DrawFace(int width, int height, float scale) {
    auto face = std::make_unique<Layer>(width, height);
    Gdiplus::Graphics g(face->Bitmap());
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
    Gdiplus::StringFormat centred;
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush ink(Gdiplus::Color(255, 40, 44, 52));
    const wchar_t* numbers[] = {L"12", L"3", L"6", L"9"};
    for (int i = 0; i < 4; ++i) {
      float rad = i * 90.0f * 3.14159265f / 180.0f, d = r - 24 * scale;
      Gdiplus::RectF box(cx + std::sin(rad) * d - 14 * scale, cy - std::cos(rad) * d - 10 * scale, 28 * scale,
                         20 * scale);
      DrawLabel(g, numbers[i], 13 * scale, Gdiplus::FontStyleBold, box, centred, ink);
    }
    return face;
  }

  bool seconds_ = true;
  std::unique_ptr<Layer> face_;
  SIZE size_{1, 1};
  float scale_ = 1;
  bool tick_ = false;
  Hands hands_{};
  RECT handsBox_{};
};

}  // namespace

std::shared_ptr<Photo> CreatePhoto() { return std::make_shared<AnalogClock>(); }

}  // namespace sample
