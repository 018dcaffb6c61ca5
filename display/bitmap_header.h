// Bitmap headers for drawing held images, and rectangle normalising.
#pragma once

#include <opencv2/core.hpp>

#include "platform/dib.h"
#include "platform/gdi_types.h"

// Fills `info` for an uncompressed DIB of the given size and bit count:
// bottom-up (positive biHeight) when `origin` is non-zero, top-down
// otherwise; at 8 bits the colour table is the grey ramp.
void build_bitmap_header(BITMAPINFO* info, int width, int height, int bits_per_pixel, int origin);

// The rectangle spanned by the corners of `rect`, whichever way round.
cv::Rect make_positive_rect(const RECT& rect);
