// CDC: a device context over a PictureArea, and the bitmap drawing calls on
// it. Drawing goes into the area's backing image and the area is repainted
// at once, so it shows even while the UI thread is busy. A context whose area
// has been destroyed draws nothing.
#pragma once

#include <QPointer>
#include <cstdint>

#include "platform/dib.h"
#include "platform/gdi_types.h"

class PictureArea;

class CDC {
 public:
  explicit CDC(PictureArea* area);
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC GetSafeHdc() { return this; }
  // The area drawn into, or null once it is gone.
  PictureArea* area() const;
  int stretch_mode() const { return stretch_mode_; }
  void set_stretch_mode(int mode) { stretch_mode_ = mode; }

 private:
  QPointer<PictureArea> area_;
  int stretch_mode_ = BLACKONWHITE;
};

// Chooses how StretchDIBits scales: HALFTONE averages areas, COLORONCOLOR
// (and the other modes) takes the nearest pixel. Returns the previous mode,
// 0 for a null context or an unknown mode.
int SetStretchBltMode(HDC dc, int mode);

// Copies DIB pixels 1:1. `bits` holds the scan lines start_scan ..
// start_scan + lines - 1 (scan line 0 is the first row in memory); the
// source rectangle starts at scan line y_src and column x_src and spans
// width x height; in a bottom-up DIB it extends upwards from y_src. Only the
// scan lines present in `bits` are drawn. Returns the number of scan lines
// drawn, 0 when nothing could be drawn.
int SetDIBitsToDevice(HDC dc, int x_dest, int y_dest, uint32_t width, uint32_t height, int x_src,
                      int y_src, uint32_t start_scan, uint32_t lines, const void* bits,
                      const BITMAPINFO* info, uint32_t color_use);

// Draws the source rectangle of a whole DIB (`bits` from scan line 0)
// scaled into the destination rectangle with the context's stretch mode.
// Sizes must be positive and the source must lie inside the bitmap; only
// SRCCOPY is supported. Returns the number of source scan lines, 0 on failure.
int StretchDIBits(HDC dc, int x_dest, int y_dest, int dest_width, int dest_height, int x_src,
                  int y_src, int src_width, int src_height, const void* bits,
                  const BITMAPINFO* info, uint32_t usage, uint32_t rop);
