/*
 * Turns an image file into a box of opaque pixels, and such pixels into a GDI bitmap.
 * DecodeThumbnail chains WIC objects, from decoder to frame to scaler to converter, and each stage
 * draws on the one before, so the full picture is only asked for at CopyPixels, after its declared
 * size has been checked. The pixels it fills have the layout BitmapOfPixels takes, provided both
 * get the same width and height.
 */
#include "adapters/win32/picture_win32.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>

namespace lmf::win32 {

namespace {

// CLSID_WICImagingFactory: created through COM, so the program takes no
// link-time dependency on the imaging DLL.
constexpr CLSID kImagingFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};

// Releases a COM interface when it goes.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  // A copy would release the same interface a second time.
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T* operator->() const { return p_; }
  // Overwrites the pointer without releasing an earlier one, so each object is filled once.
  T** Out() { return &p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace

bool DecodeThumbnail(const std::wstring& path, int width, int height, COLORREF background,
                     std::vector<std::uint32_t>& pixels) {
  // Cleared first and filled only after the last step that can fail, so a false return leaves it
  // empty.
  pixels.clear();
  if (width <= 0 || height <= 0) return false;
  Com<IWICImagingFactory> factory;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  // The order matters: each call uses the object the one before it made, and the || stops at the
  // first failure.
  if (FAILED(CoCreateInstance(kImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                              reinterpret_cast<void**>(factory.Out()))) ||
      FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                decoder.Out())) ||
      FAILED(decoder->GetFrame(0, frame.Out())))
    return false;
  UINT w = 0, h = 0;
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
  if (FAILED(frame->GetSize(&w, &h)) || w == 0 || h == 0 ||
      static_cast<std::uint64_t>(w) * h > kMaxThumbnailSourcePixels)
    return false;
  // The largest size that fits the box with the picture's proportions.
  UINT fitW = w, fitH = h;
  if (fitW > static_cast<UINT>(width) || fitH > static_cast<UINT>(height)) {
    // Compares the proportions by cross-multiplying, without fractions. A 400 x 200 picture in a
    // 100 x 100 box gives 40000 > 20000, so the width fills the box and the height becomes 200 *
    // 100 / 400 = 50. The minimum of 1 keeps a very flat picture from losing its height
    // altogether.
    if (static_cast<std::uint64_t>(w) * static_cast<UINT>(height) > static_cast<std::uint64_t>(h) * static_cast<UINT>(width)) {
      fitW = static_cast<UINT>(width);
      fitH = std::max<UINT>(1, static_cast<UINT>(static_cast<std::uint64_t>(h) * static_cast<UINT>(width) / w));
    } else {
      fitH = static_cast<UINT>(height);
      fitW = std::max<UINT>(1, static_cast<UINT>(static_cast<std::uint64_t>(w) * static_cast<UINT>(height) / h));
    }
  }
  Com<IWICBitmapScaler> scaler;
  Com<IWICFormatConverter> converter;
  if (FAILED(factory->CreateBitmapScaler(scaler.Out())) ||
      FAILED(scaler->Initialize(frame.get(), fitW, fitH, WICBitmapInterpolationModeFant)) ||
      FAILED(factory->CreateFormatConverter(converter.Out())) ||
      FAILED(converter->Initialize(scaler.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return false;
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(fitW) * fitH);
  if (FAILED(converter->CopyPixels(nullptr, fitW * 4, static_cast<UINT>(picture.size() * 4),
                                   reinterpret_cast<BYTE*>(picture.data()))))
    return false;
  // Onto the box: premultiplied pixels over the background.
  const std::uint32_t bgR = GetRValue(background), bgG = GetGValue(background), bgB = GetBValue(background);
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                0xff000000u | (bgR << 16) | (bgG << 8) | bgB);
  // An odd pixel left over goes to the right or the bottom.
  const UINT left = (static_cast<UINT>(width) - fitW) / 2, top = (static_cast<UINT>(height) - fitH) / 2;
  for (UINT y = 0; y < fitH; ++y)
    for (UINT x = 0; x < fitW; ++x) {
      const std::uint32_t p = picture[static_cast<std::size_t>(y) * fitW + x];
      // The colours are already multiplied by alpha, so only the background is weighted here. With
      // alpha 128, blue 100 and background blue 200, the result is 100 + 200 * 127 / 255 = 199.
      const std::uint32_t a = p >> 24, keep = 255 - a;
      const std::uint32_t b = (p & 0xff) + bgB * keep / 255, g = ((p >> 8) & 0xff) + bgG * keep / 255,
                          r = ((p >> 16) & 0xff) + bgR * keep / 255;
      // The clamp to 255 stops one channel from carrying into the next.
      pixels[static_cast<std::size_t>(top + y) * static_cast<std::size_t>(width) + left + x] =
          0xff000000u | (std::min<std::uint32_t>(r, 255) << 16) | (std::min<std::uint32_t>(g, 255) << 8) |
          std::min<std::uint32_t>(b, 255);
    }
  return true;
}

HBITMAP BitmapOfPixels(const std::vector<std::uint32_t>& pixels, int width, int height) {
  // The copy below trusts this size match; 32-bit rows need no padding, so one memcpy covers them
  // all.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits) std::memcpy(bits, pixels.data(), pixels.size() * 4);
  return bitmap;
}

}  // namespace lmf::win32
