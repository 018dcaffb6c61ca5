#include "marker/find_markers.h"

#include <cstdint>
#include <opencv2/core/hal/intrin.hpp>

namespace {

struct Groups {
  std::vector<cv::Point> m1, m2, m3, m4;
};

// Checks pixels [from, to) of row i one by one and files the marker pixels.
inline void scan_pixels(const uchar* row, int i, int from, int to, int h2, int w2, Groups& g) {
  for (int j = from; j < to; ++j) {
    const uchar* p = row + 3 * j;
    if (!(p[0] > p[2] && p[0] > p[1])) continue;
    if (i < h2) {
      if (j < w2)
        g.m1.emplace_back(j, i);
      else if (j > w2)
        g.m2.emplace_back(j, i);
    } else if (i > h2) {
      if (j < w2)
        g.m3.emplace_back(j, i);
      else if (j > w2)
        g.m4.emplace_back(j, i);
    }
  }
}

// One row, columns 1 ... W-2. Almost no pixel of a frame is blue, so whole
// runs of pixels are tested at once and only a run holding a marker pixel is
// looked at pixel by pixel; the groups fill in the same order as a plain scan.
void scan_row(const uchar* row, int i, int width, int h2, int w2, Groups& g) {
  int j = 1;
  const int end = width - 1;
#if CV_SIMD128
  constexpr int lanes = cv::v_uint8x16::nlanes;
  for (; j + lanes <= end; j += lanes) {
    cv::v_uint8x16 b, gr, r;
    cv::v_load_deinterleave(row + 3 * j, b, gr, r);
    if (cv::v_check_any((b > gr) & (b > r))) scan_pixels(row, i, j, j + lanes, h2, w2, g);
  }
#endif
  scan_pixels(row, i, j, end, h2, w2, g);
}

}  // namespace

std::vector<cv::Point> find_markers(const cv::Mat& image, std::ostream& out) {
  CV_Assert(image.type() == CV_8UC3);
  const int h2 = image.rows / 2, w2 = image.cols / 2;
  Groups g;
  for (int i = 1; i < image.rows - 1; ++i) scan_row(image.ptr<uchar>(i), i, image.cols, h2, w2, g);

  out << "m1.size" << g.m1.size() << std::endl;
  out << "m2.size" << g.m2.size() << std::endl;
  out << "m3.size" << g.m3.size() << std::endl;
  out << "m4.size" << g.m4.size() << std::endl;
  std::vector<cv::Point> markers;
  markers.push_back(get_marker_center(std::move(g.m1), out));
  markers.push_back(get_marker_center(std::move(g.m2), out));
  markers.push_back(get_marker_center(std::move(g.m3), out));
  markers.push_back(get_marker_center(std::move(g.m4), out));
  return markers;
}

cv::Point get_marker_center(std::vector<cv::Point> group, std::ostream& out) {
  if (group.empty()) {
    out << "there is no marker point....." << std::endl;
    return {0, 0};
  }
  // Unsigned sums, held in 64 bits so that a large frame full of blue cannot
  // wrap them; the means truncate.
  uint64_t sum_x = 0, sum_y = 0;
  for (const cv::Point& p : group) {
    sum_x += static_cast<uint32_t>(p.x);
    sum_y += static_cast<uint32_t>(p.y);
  }
  const uint64_t n = group.size();
  return {static_cast<int>(sum_x / n), static_cast<int>(sum_y / n)};
}
