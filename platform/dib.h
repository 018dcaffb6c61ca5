// Device-independent bitmaps: the bitmap header, its colour table, and the
// pixel work behind SetDIBitsToDevice and StretchDIBits. An uncompressed DIB
// of 8, 24 or 32 bits per pixel keeps its rows padded to a multiple of 4
// bytes, blue-green-red byte order; a negative biHeight means the first row
// in memory is the top row, a positive one that it is the bottom row.
#pragma once

#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>

constexpr uint32_t BI_RGB = 0;          // uncompressed
constexpr uint32_t DIB_RGB_COLORS = 0;  // the colour table holds colours
constexpr uint32_t DIB_PAL_COLORS = 1;  // palette indices: not supported here

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
#pragma pack(pop)

static_assert(sizeof(BITMAPINFOHEADER) == 40, "a bitmap header is 40 bytes");
static_assert(sizeof(RGBQUAD) == 4, "a colour table entry is 4 bytes");

// A bitmap header with room for a full 256-entry colour table.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};

// The pixel layout a header describes.
struct DibLayout {
  int width = 0;
  int height = 0;  // number of rows, always positive
  int bits = 0;    // 8, 24 or 32
  bool bottom_up = false;
  size_t stride = 0;  // bytes per row, a multiple of 4
};

// The layout of an uncompressed 8, 24 or 32-bit DIB; false for anything else
// (other bit counts, compression, planes, a width or height of zero or less).
bool dib_layout(const BITMAPINFOHEADER& header, DibLayout* layout);

// Draws `rows` DIB rows of `cols` pixels starting at `first` (memory order,
// `layout.stride` bytes apart) into `target` at `dest`, scaled to `dest`'s
// size (smooth: area-averaging; otherwise the nearest pixel) and turned
// upright when the DIB is bottom-up. Only the part of `dest` inside `target`
// is written.
void draw_dib_rows(const uint8_t* first, int cols, int rows, const BITMAPINFO& info,
                   const DibLayout& layout, QImage& target, const QRect& dest, bool smooth);
