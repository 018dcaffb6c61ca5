// Small Windows-like value types and constants used by the drawing layer:
// rectangles, the device-context handle, stretch modes and raster operations.
// Values mirror the documented Windows numbers so code reads as it would there.
#pragma once

#include <cstdint>

class CDC;

// A device-context handle: here simply the device context itself.
using HDC = CDC*;

// A rectangle given by its edges; right and bottom are exclusive.
struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Stretch modes for SetStretchBltMode.
constexpr int BLACKONWHITE = 1;  // the initial mode of a device context
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;  // nearest-neighbour: rows and columns are dropped or repeated
constexpr int HALFTONE = 4;      // area-averaging

// Raster operation: copy the source as it is.
constexpr uint32_t SRCCOPY = 0x00CC0020u;
