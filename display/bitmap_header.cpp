// build_bitmap_header and make_positive_rect.
#include "display/bitmap_header.h"

#include <cstdlib>
#include <cstring>

// Only the header is cleared here; the colour table is written at 8 bits and left untouched at
// other bit counts.
void build_bitmap_header(BITMAPINFO* info, int width, int height, int bits_per_pixel, int origin) {
  BITMAPINFOHEADER& h = info->bmiHeader;
  std::memset(&h, 0, sizeof(h));
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  // The sign alone carries the row order, so the caller's own sign is dropped: 480 and -480 both
  // give 480 for origin 1 and -480 for origin 0.
  h.biHeight = origin != 0 ? std::abs(height) : -std::abs(height);
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bits_per_pixel);
  h.biCompression = BI_RGB;
  if (bits_per_pixel == 8) {
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      info->bmiColors[i] = RGBQUAD{v, v, v, 0};
    }
  }
}

cv::Rect make_positive_rect(const RECT& rect) {
  return cv::Rect(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                  std::abs(rect.right - rect.left), std::abs(rect.bottom - rect.top));
}
