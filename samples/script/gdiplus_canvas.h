// The engine's canvas on GDI+: what a script draws in on_paint, antialiased,
// scaled from 96 dpi to the window's DPI. Pictures of the skin folder are
// decoded once and kept until the script restarts.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <map>
#include <memory>
#include <string>

#include "engine/script_engine.h"

namespace sample {

using PictureCache = std::map<std::string, std::unique_ptr<Gdiplus::Bitmap>>;

class GdiplusCanvas : public script::Canvas {
 public:
  // `skin`: the skin folder with a trailing backslash.
  GdiplusCanvas(Gdiplus::Graphics& g, float scale, const std::string& skin, PictureCache& pictures)
      : g_(g), scale_(scale), skin_(skin), pictures_(pictures) {}

  void Text(const std::string& utf8, float x, float y, float w, float h, const script::TextStyle& style) override;
  void Rectangle(float x, float y, float w, float h, float radius, const script::Brush& brush) override;
  void Ellipse(float x, float y, float w, float h, const script::Brush& brush) override;
  void Line(float x1, float y1, float x2, float y2, script::Color color, float width) override;
  bool Picture(const std::string& file, float x, float y, float w, float h, float opacity) override;

 private:
  Gdiplus::RectF Box(float x, float y, float w, float h) const {
    return Gdiplus::RectF(x * scale_, y * scale_, w * scale_, h * scale_);
  }
  void Shape(Gdiplus::GraphicsPath& path, const script::Brush& brush);

  Gdiplus::Graphics& g_;
  float scale_;
  const std::string& skin_;
  PictureCache& pictures_;
};

// A script's UTF-8 text as UTF-16.
std::wstring FromUtf8(const std::string& s);
std::string ToUtf8(const std::wstring& w);

}  // namespace sample
