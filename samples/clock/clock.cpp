// Analogue clock: face and hands, the seconds hand when asked for. It
// draws once a minute, on the minute (once a second, on the second, with the
// seconds hand), and not at all while the screen is locked or the clock is
// hidden or faded out. The face
// is drawn once and copied, each hand once per angle and laid over it; a
// tick touches only the pixels where the hands were and are.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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
    // Off unless asked for: a redraw every second is most of what a clock
    // costs at rest.
    seconds_ = read("ShowSeconds", "0") == "1";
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
    // Each hand, and the hub on them, is drawn once for its angle and then
    // laid over the face.
    if (spritesSize_.cx != width || spritesSize_.cy != height) {
      spritesSize_ = {width, height};
      secondSprites_.clear();
      secondSprites_.resize(60);
      hour_.reset();
      minute_.reset();
      hub_.reset();
    }
    const Sprite* sprites[] = {Cached(hour_, hands_.hands[0]), Cached(minute_, hands_.hands[1]), nullptr, HubSprite()};
    if (hands_.hands[2].length > 0) {
      auto& second = secondSprites_[static_cast<size_t>(hands_.hands[2].degrees / 6.0f + 0.5f) % 60];
      sprites[2] = Cached(second, hands_.hands[2]);
    }
    for (const Sprite* sprite : sprites)
      if (sprite) sprite->layer.BlendOnto(Pixels(), {width, height}, sprite->at, Changed());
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
    // The minute hand moves a degree every 10 seconds, the hour hand half a
    // degree a minute: between those steps they are not drawn again.
    float minutes = now.wMinute + (seconds_ ? (now.wSecond / 10) / 6.0f : 0.0f);
    float hours = (now.wHour % 12) + now.wMinute / 60.0f;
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

  // A hand drawn at one angle: its pixels and where in the window they go.
  struct Sprite {
    float degrees;
    Layer layer;
    POINT at;
  };

  // The graphics to draw a sprite in, placed as the window is and drawing as
  // the window's surface does.
  static void Prepare(Gdiplus::Graphics& g, POINT at) {
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    g.TranslateTransform(static_cast<Gdiplus::REAL>(-at.x), static_cast<Gdiplus::REAL>(-at.y));
  }

  // The sprite of `hand` in `slot`, drawn again when the hand has moved.
  const Sprite* Cached(std::unique_ptr<Sprite>& slot, const Hand& hand) {
    if (slot && slot->degrees == hand.degrees) return slot.get();
    Hands one{size_.cx / 2.0f, size_.cy / 2.0f, {hand, {}, {}}};
    RECT box = HandsBox(one, false);
    slot = std::make_unique<Sprite>(Sprite{hand.degrees, Layer(box.right - box.left, box.bottom - box.top), {box.left, box.top}});
    Gdiplus::Graphics g(slot->layer.Bitmap());
    Prepare(g, slot->at);
    Gdiplus::PointF from, to;
    Ends(one, hand, from, to);
    Gdiplus::Pen pen(hand.color, hand.thickness);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    g.DrawLine(&pen, from, to);
    return slot.get();
  }

  const Sprite* HubSprite() {
    if (hub_) return hub_.get();
    float cx = size_.cx / 2.0f, cy = size_.cy / 2.0f, r = 4 * scale_;
    POINT at{static_cast<LONG>(std::floor(cx - r)) - 1, static_cast<LONG>(std::floor(cy - r)) - 1};
    int side = static_cast<int>(std::ceil(2 * r)) + 3;
    hub_ = std::make_unique<Sprite>(Sprite{0, Layer(side, side), at});
    Gdiplus::Graphics g(hub_->layer.Bitmap());
    Prepare(g, at);
    Gdiplus::SolidBrush red(Gdiplus::Color(255, 214, 56, 48));
    g.FillEllipse(&red, cx - r, cy - r, 2 * r, 2 * r);
    return hub_.get();
  }

  // The pixels the hands and the hub cover, with a margin for antialiasing.
  RECT HandsBox(const Hands& all, bool hub = true) const {
    float margin = hub ? 8 * scale_ + 2 : 0;  // the hub and the widest round cap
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

  bool seconds_ = false;
  std::unique_ptr<Layer> face_;
  SIZE size_{1, 1};
  float scale_ = 1;
  bool tick_ = false;
  Hands hands_{};
  RECT handsBox_{};
  // The drawn hands: the sixty places of the seconds hand, the hour and
  // minute hands where they stand, the hub; all for a window of spritesSize_.
  SIZE spritesSize_{};
  std::vector<std::unique_ptr<Sprite>> secondSprites_;
  std::unique_ptr<Sprite> hour_, minute_, hub_;
};

}  // namespace

std::shared_ptr<Photo> CreatePhoto() { return std::make_shared<AnalogClock>(); }

}  // namespace sample
