// Small pictures from outside (the gallery's previews), decoded with the
// system's imaging component (WIC).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lmf::win32 {

// A picture with more pixels than this is not decoded at all: a small file
// may declare a huge picture.
inline constexpr std::uint64_t kMaxThumbnailSourcePixels = 16u * 1024u * 1024u;

// Decodes the picture file at `path` (PNG, JPEG, GIF, BMP: whatever WIC
// reads), scaled to fit a box of `width` x `height` (never scaled up) and
// centred on that box filled with `background`, into `pixels`: top-down rows
// of opaque BGRA. False for a file that is no readable picture or is too
// large. COM must be initialised on the calling thread.
bool DecodeThumbnail(const std::wstring& path, int width, int height, COLORREF background,
                     std::vector<std::uint32_t>& pixels);

// A 32-bit bitmap of the given top-down BGRA pixels; null when it cannot be
// made. The caller deletes it.
HBITMAP BitmapOfPixels(const std::vector<std::uint32_t>& pixels, int width, int height);

}  // namespace lmf::win32
