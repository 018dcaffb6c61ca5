/*
 * Warps an 8-bit grey image by a motion, but computes only the squares around the given centres.
 * The squares are first turned into merged column spans per row, so a pixel under several patches
 * is computed once. Each covered pixel is then mapped back into the frame and interpolated
 * bilinearly.
 */
#include "stabilize/precise/patch_warp.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "stabilize/precise/robust_similarity.h"

namespace {

using Span = std::pair<int, int>;  // columns, both ends included

// The columns of each row that some patch covers, merged.
std::vector<std::vector<Span>> covered_spans(const std::vector<cv::Point2f>& centres, int radius,
                                             cv::Size size) {
  std::vector<std::vector<Span>> rows(size.height);
  for (const cv::Point2f& c : centres) {
    const int cx = cvFloor(c.x), cy = cvFloor(c.y);
    const int x0 = std::max(0, cx - radius), x1 = std::min(size.width - 1, cx + radius);
    // True for a patch wholly off the left or right side; one off the top or bottom gets no rows
    // below.
    if (x0 > x1) continue;
    for (int y = std::max(0, cy - radius); y <= std::min(size.height - 1, cy + radius); ++y)
      rows[y].emplace_back(x0, x1);
  }
  for (std::vector<Span>& spans : rows) {
    if (spans.size() < 2) continue;
    std::sort(spans.begin(), spans.end());
    size_t n = 0;
    for (size_t k = 1; k < spans.size(); ++k) {
      // Sorted by start, a span can only touch the last merged one. The + 1 also joins neighbours:
      // 3..7 and 8..12 become 3..12.
      if (spans[k].first <= spans[n].second + 1)
        spans[n].second = std::max(spans[n].second, spans[k].second);
      else
        spans[++n] = spans[k];
    }
    spans.resize(n + 1);
  }
  return rows;
}

}  // namespace

void warp_around(const cv::Mat& grey, const cv::Mat& motion,
                 const std::vector<cv::Point2f>& centres, int radius, cv::Mat& warped) {
  CV_Assert(grey.type() == CV_8UC1);
  warped.create(grey.size(), CV_8UC1);
  // create() keeps a buffer of matching size and type, so old pixels must be cleared.
  warped.setTo(cv::Scalar::all(0));
  const cv::Mat back = invert_motion(motion);  // warped pixel to frame pixel
  const double* m = back.ptr<double>(0);
  const double* n = back.ptr<double>(1);
  const int w = grey.cols, h = grey.rows;
  const auto rows = covered_spans(centres, radius, grey.size());
  for (int y = 0; y < h; ++y) {
    uchar* out = warped.ptr<uchar>(y);
    for (const Span& span : rows[y]) {
      for (int x = span.first; x <= span.second; ++x) {
        const double sx = m[0] * x + m[1] * y + m[2];
        const double sy = n[0] * x + n[1] * y + n[2];
        // The strict upper bounds keep ix + 1 and iy + 1 inside the frame; skipped pixels stay 0.
        if (!(sx >= 0 && sy >= 0 && sx < w - 1 && sy < h - 1)) continue;
        const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
        const float fx = static_cast<float>(sx - ix), fy = static_cast<float>(sy - iy);
        const uchar* top = grey.ptr<uchar>(iy) + ix;
        const uchar* bottom = top + grey.step[0];
        const float v = (1 - fy) * ((1 - fx) * top[0] + fx * top[1]) +
                        fy * ((1 - fx) * bottom[0] + fx * bottom[1]);
        out[x] = static_cast<uchar>(v + 0.5f);
      }
    }
  }
}
