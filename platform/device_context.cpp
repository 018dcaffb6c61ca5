// CDC and the bitmap drawing calls.
#include "platform/device_context.h"

#include <algorithm>

#include "platform/picture_area.h"

// Turns a DIB rectangle into a pointer to its first source pixel plus row and column counts, has
// draw_dib_rows paint that into the area's surface, then calls show_now. SetDIBitsToDevice clips
// its source to what exists, while StretchDIBits rejects one that sticks out. The context supplies
// the target area and the stretch mode, which affects StretchDIBits only.
CDC::CDC(PictureArea* area) : area_(area) {}

PictureArea* CDC::area() const { return area_.data(); }

int SetStretchBltMode(HDC dc, int mode) {
  if (dc == nullptr || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int previous = dc->stretch_mode();
  dc->set_stretch_mode(mode);
  return previous;
}

int SetDIBitsToDevice(HDC dc, int x_dest, int y_dest, uint32_t width, uint32_t height, int x_src,
                      int y_src, uint32_t start_scan, uint32_t lines, const void* bits,
                      const BITMAPINFO* info, uint32_t color_use) {
  DibLayout layout;
  if (dc == nullptr || dc->area() == nullptr || bits == nullptr || info == nullptr ||
      color_use != DIB_RGB_COLORS || !dib_layout(info->bmiHeader, &layout)) {
    return 0;
  }
  // Work in 64 bits: the arguments may be anything.
  const int64_t row_begin = std::max<int64_t>({y_src, start_scan, 0});
  const int64_t row_end =
      std::min<int64_t>({int64_t{y_src} + height, int64_t{start_scan} + lines, layout.height});
  const int64_t col_begin = std::max<int64_t>(x_src, 0);
  const int64_t col_end = std::min<int64_t>(int64_t{x_src} + width, layout.width);
  if (row_begin >= row_end || col_begin >= col_end) return 0;

  const auto* base = static_cast<const uint8_t*>(bits);
  const uint8_t* first = base + static_cast<size_t>(row_begin - start_scan) * layout.stride +
                         static_cast<size_t>(col_begin) * (layout.bits / 8);
  const int rows = static_cast<int>(row_end - row_begin);
  const int cols = static_cast<int>(col_end - col_begin);

  // A bottom-up rectangle extends upwards from y_src: its last scan line is
  // the top row of the destination.
  const int64_t top = layout.bottom_up ? int64_t{y_dest} + y_src + height - row_end
                                       : int64_t{y_dest} + row_begin - y_src;
  // Columns clipped on the left move the destination right: x_src -3 gives col_begin 0 and left
  // x_dest + 3.
  const int64_t left = int64_t{x_dest} + col_begin - x_src;
  // QRect takes int, so a 64-bit position outside that range must be refused before the casts
  // below.
  if (top > INT32_MAX || left > INT32_MAX || top < INT32_MIN || left < INT32_MIN) return 0;

  PictureArea* area = dc->area();
  const QRect dest(static_cast<int>(left), static_cast<int>(top), cols, rows);
  draw_dib_rows(first, cols, rows, *info, layout, area->surface(), dest, false);
  area->show_now();
  return rows;
}

int StretchDIBits(HDC dc, int x_dest, int y_dest, int dest_width, int dest_height, int x_src,
                  int y_src, int src_width, int src_height, const void* bits,
                  const BITMAPINFO* info, uint32_t usage, uint32_t rop) {
  DibLayout layout;
  if (dc == nullptr || dc->area() == nullptr || bits == nullptr || info == nullptr ||
      usage != DIB_RGB_COLORS || rop != SRCCOPY || !dib_layout(info->bmiHeader, &layout)) {
    return 0;
  }
  // The sums are widened so that a large offset plus size cannot overflow int and slip past the
  // bounds check.
  if (dest_width <= 0 || dest_height <= 0 || src_width <= 0 || src_height <= 0 || x_src < 0 ||
      y_src < 0 || int64_t{x_src} + src_width > layout.width ||
      int64_t{y_src} + src_height > layout.height) {
    return 0;
  }
  const auto* base = static_cast<const uint8_t*>(bits);
  const uint8_t* first = base + static_cast<size_t>(y_src) * layout.stride +
                         static_cast<size_t>(x_src) * (layout.bits / 8);

  PictureArea* area = dc->area();
  draw_dib_rows(first, src_width, src_height, *info, layout, area->surface(),
                QRect(x_dest, y_dest, dest_width, dest_height), dc->stretch_mode() == HALFTONE);
  area->show_now();
  return src_height;
}
