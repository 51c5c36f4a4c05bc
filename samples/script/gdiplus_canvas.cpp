/*
 * Draws a script's text, shapes, lines and pictures with GDI+, multiplying each position and size
 * by scale_ to get from logical units to pixels. Rectangle and Ellipse skip empty boxes, build a
 * path and leave the painting to Shape. Graphics, skin path and picture cache are held by
 * reference, so they must outlive the canvas; the cache carries decoded pictures from one canvas
 * to the next.
 */
#include "gdiplus_canvas.h"

#include <algorithm>

#include "photo.h"

namespace sample {
namespace {

// GDI+ takes alpha first, then red, green and blue.
Gdiplus::Color ToGdiplus(script::Color c) { return Gdiplus::Color(c.a, c.r, c.g, c.b); }

Gdiplus::StringAlignment ToGdiplus(script::Align a) {
  switch (a) {
    case script::Align::Center: return Gdiplus::StringAlignmentCenter;
    case script::Align::End: return Gdiplus::StringAlignmentFar;
    default: return Gdiplus::StringAlignmentNear;
  }
}

// Pictures are kept at most this large: a photo is never bigger.
constexpr UINT kMaxPictureSide = 2048;

}  // namespace

std::wstring FromUtf8(const std::string& s) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text ends here.
  if (s.empty()) return std::wstring();
  // The first call only measures. With an explicit length, n counts no terminator: the two bytes
  // of "é" give n = 1.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(std::max(n, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string ToUtf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  // Measured, then converted, as in FromUtf8. CP_UTF8 requires the last two arguments to be null.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(std::max(n, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

void GdiplusCanvas::Text(const std::string& utf8, float x, float y, float w, float h, const script::TextStyle& style) {
  std::wstring text = FromUtf8(utf8);
  INT fontStyle = (style.bold ? Gdiplus::FontStyleBold : 0) | (style.italic ? Gdiplus::FontStyleItalic : 0);
  std::unique_ptr<Gdiplus::FontFamily> own;
  const Gdiplus::FontFamily* family = &UiFontFamily();
  if (!style.font.empty()) {
    own = std::make_unique<Gdiplus::FontFamily>(FromUtf8(style.font).c_str());
    // A named font that is not installed leaves the UI font in place. `own` keeps the named family
    // alive while `family` points to it.
    if (own->IsAvailable()) family = own.get();
  }
  // The size is already in pixels, hence UnitPixel: 12 at scale 1.5 gives 18.
  Gdiplus::Font font(family, style.size * scale_, fontStyle, Gdiplus::UnitPixel);
  Gdiplus::StringFormat format;
  format.SetAlignment(ToGdiplus(style.align));
  format.SetLineAlignment(ToGdiplus(style.valign));
  format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
  Gdiplus::SolidBrush brush(ToGdiplus(style.color));
  g_.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, Box(x, y, w, h), &format, &brush);
}

void GdiplusCanvas::Shape(Gdiplus::GraphicsPath& path, const script::Brush& brush) {
  if (brush.fill) {
    Gdiplus::SolidBrush fill(ToGdiplus(brush.fillColor));
    g_.FillPath(&fill, &path);
  }
  // Stroked after the fill, because the pen is centred on the path and its inner half has to cover
  // the fill's edge.
  if (brush.line && brush.width > 0) {
    Gdiplus::Pen pen(ToGdiplus(brush.lineColor), brush.width * scale_);
    g_.DrawPath(&pen, &path);
  }
}

void GdiplusCanvas::Rectangle(float x, float y, float w, float h, float radius, const script::Brush& brush) {
  Gdiplus::RectF r = Box(x, y, w, h);
  if (r.Width <= 0 || r.Height <= 0) return;
  Gdiplus::GraphicsPath path;
  // A corner's diameter, held to the shorter side: radius 30 in a 100 x 40 box at scale 1 gives
  // min(60, 100, 40) = 40, so the ends become half circles.
  float d = std::min({2 * radius * scale_, r.Width, r.Height});
  if (d > 0.5f) {
    AddRoundedRect(path, r, d);
  } else {
    path.AddRectangle(r);
  }
  Shape(path, brush);
}

void GdiplusCanvas::Ellipse(float x, float y, float w, float h, const script::Brush& brush) {
  Gdiplus::RectF r = Box(x, y, w, h);
  if (r.Width <= 0 || r.Height <= 0) return;
  Gdiplus::GraphicsPath path;
  path.AddEllipse(r);
  Shape(path, brush);
}

void GdiplusCanvas::Line(float x1, float y1, float x2, float y2, script::Color color, float width) {
  if (width <= 0) return;
  Gdiplus::Pen pen(ToGdiplus(color), width * scale_);
  g_.DrawLine(&pen, x1 * scale_, y1 * scale_, x2 * scale_, y2 * scale_);
}

bool GdiplusCanvas::Picture(const std::string& file, float x, float y, float w, float h, float opacity) {
  // The key is the name as the script wrote it, before the slashes are turned.
  auto it = pictures_.find(file);
  if (it == pictures_.end()) {
    std::wstring path = Widen(skin_) + FromUtf8(file);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    // A picture that cannot be read is remembered as such until the next
    // restart, so a missing one costs no file lookup per frame.
    it = pictures_.emplace(file, DecodePicture(path, kMaxPictureSide)).first;
  }
  Gdiplus::Bitmap* picture = it->second.get();
  if (!picture) return false;
  Gdiplus::RectF r = Box(x, y, w, h);
  if (opacity >= 1) {
    g_.DrawImage(picture, r);
  } else {
    // The fourth diagonal entry multiplies alpha and leaves the colours alone: opacity 0.5 turns
    // alpha 200 into 100.
    Gdiplus::ColorMatrix m = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, opacity, 0}, {0, 0, 0, 0, 1}}};
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&m);
    g_.DrawImage(picture, r, 0, 0, static_cast<Gdiplus::REAL>(picture->GetWidth()),
                 static_cast<Gdiplus::REAL>(picture->GetHeight()), Gdiplus::UnitPixel, &attributes);
  }
  return true;
}

}  // namespace sample
