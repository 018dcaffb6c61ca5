/*
 * Sorts the strictly blue-dominant pixels of an image into four quadrants, in a single pass, and
 * turns the sums into a count, a mean position and a text line for each quadrant.
 */
#include "tools/plain_marker_scan.h"

#include <cstdint>
#include <sstream>

PlainMarkerScan plain_marker_scan(const cv::Mat& image) {
  const int h = image.rows, w = image.cols, h2 = h / 2, w2 = w / 2;
  uint64_t sx[4] = {0, 0, 0, 0}, sy[4] = {0, 0, 0, 0};
  PlainMarkerScan scan;
  for (int i = 1; i <= h - 2; ++i) {
    const uchar* row = image.ptr<uchar>(i);
    for (int j = 1; j <= w - 2; ++j) {
      const uchar b = row[3 * j], g = row[3 * j + 1], r = row[3 * j + 2];
      if (!(b > r && b > g) || i == h2 || j == w2) continue;
      // Row and column each give one bit. In a 640x480 image, row 300, column 100 gives 2 + 0,
      // which prints as m3.
      const int q = (i > h2 ? 2 : 0) + (j > w2 ? 1 : 0);
      ++scan.sizes[q];
      sx[q] += j;
      sy[q] += i;
    }
  }
  std::ostringstream out;
  for (int q = 0; q < 4; ++q) out << "m" << q + 1 << ".size" << scan.sizes[q] << "\n";
  for (int q = 0; q < 4; ++q) {
    if (scan.sizes[q] == 0) {
      out << "there is no marker point.....\n";
      scan.markers.emplace_back(0, 0);
    } else {
      // Integer division rounds the mean down.
      scan.markers.emplace_back(static_cast<int>(sx[q] / scan.sizes[q]),
                                static_cast<int>(sy[q] / scan.sizes[q]));
    }
  }
  scan.console = out.str();
  return scan;
}
