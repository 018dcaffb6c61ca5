/*
 * Fills the part of a frame outside its own covered spans with samples from other images, given in
 * order of preference. Each output row keeps a list of gaps; source_span() tells which columns a
 * source can supply, and take_span() removes them from the gaps, so a later source gets only what
 * earlier ones left. sources_cover() does the same bookkeeping without touching pixels, to tell
 * whether a set of sources would leave nothing open.
 */
#include "stabilize/border/window_fill.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

// A hair inside the outermost pixel centres, so that rounding never takes
// a pixel whose point lies outside.
constexpr double kInside = 1e-9;

// Narrows [lo, hi] to where 0 <= slope u + offset <= limit, a hair inside.
bool axis_interval(double slope, double offset, double limit, double& lo, double& hi) {
  const double low = kInside, high = limit - kInside;
  // With a slope this close to zero the whole row maps to one coordinate, so the row is either all
  // in or all out and [lo, hi] needs no narrowing.
  if (std::abs(slope) < 1e-12) return offset >= low && offset <= high;
  // Slope 2, offset -3 and limit 9 give 1.5 to just under 6, so source_span() takes columns 2 to
  // 5: column 6 would land exactly on the limit. A negative slope yields the ends in reverse,
  // hence the swap.
  double a = (low - offset) / slope, b = (high - offset) / slope;
  if (a > b) std::swap(a, b);
  lo = std::max(lo, a);
  hi = std::min(hi, b);
  return lo <= hi;
}

cv::Matx23d inverted(const cv::Matx23d& m) {
  cv::Mat out;
  cv::invertAffineTransform(cv::Mat(m), out);
  return cv::Matx23d(out);
}

// The parts of [0, width) still to cover in one row: a few runs, kept in
// order.
using Gaps = std::vector<RowSpan>;

// Takes `span` out of the gaps; calls `took` with every run it covered.
template <typename Took>
void take_span(Gaps& gaps, const RowSpan& span, Took took) {
  if (span.length() == 0) return;
  Gaps left;
  // A span may cut a gap in two: from {0, 10}, the span {3, 6} is handed to took, and {0, 3} and
  // {6, 10} remain, still in order.
  for (const RowSpan& gap : gaps) {
    const int begin = std::max(gap.begin, span.begin), end = std::min(gap.end, span.end);
    if (begin >= end) {
      left.push_back(gap);
      continue;
    }
    took(begin, end);
    if (gap.begin < begin) left.push_back({gap.begin, begin});
    if (end < gap.end) left.push_back({end, gap.end});
  }
  gaps.swap(left);
}

// Bilinear sample of pixels [begin, end) of one output row from a source,
// the map's point clamped to the outermost pixel centres (it lies inside
// them but for rounding).
template <typename T>
void sample_run(const cv::Mat& source, const cv::Matx23d& back, int row, int begin, int end,
                T* out) {
  const int channels = source.channels();
  const int w = source.cols, h = source.rows;
  for (int u = begin; u < end; ++u) {
    const double x = std::clamp(back(0, 0) * u + back(0, 1) * row + back(0, 2), 0.0, w - 1.0);
    const double y = std::clamp(back(1, 0) * u + back(1, 1) * row + back(1, 2), 0.0, h - 1.0);
    // The left neighbour stops at w - 2 so that the right one exists: at w = 8 and x = 7, x0 is 6
    // and fx is 1, which takes pixel 7 alone. In a source one pixel wide both neighbours are pixel
    // 0.
    const int x0 = std::min(static_cast<int>(x), std::max(0, w - 2));
    const int y0 = std::min(static_cast<int>(y), std::max(0, h - 2));
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0, fy = y - y0;
    const T* top = source.ptr<T>(y0);
    const T* bottom = source.ptr<T>(y1);
    T* pixel = out + static_cast<size_t>(u) * channels;
    for (int c = 0; c < channels; ++c) {
      const double upper = top[x0 * channels + c] * (1 - fx) + top[x1 * channels + c] * fx;
      const double lower = bottom[x0 * channels + c] * (1 - fx) + bottom[x1 * channels + c] * fx;
      pixel[c] = cv::saturate_cast<T>(upper * (1 - fy) + lower * fy);
    }
  }
}

template <typename T>
int64_t fill_rows(cv::Mat& output, const std::vector<RowSpan>& own,
                  const std::vector<FillSource>& sources) {
  std::vector<cv::Matx23d> back;
  // Sampling goes from output to source, so each matrix is inverted once here instead of for every
  // row.
  for (const FillSource& s : sources) back.push_back(inverted(s.to_output));
  const int width = output.cols;
  int64_t left = 0;
  Gaps gaps;
  for (int y = 0; y < output.rows; ++y) {
    const int begin = std::clamp(own[y].begin, 0, width);
    const int end = std::clamp(own[y].end, begin, width);
    gaps.clear();
    // A row without pixels of its own is one full gap; otherwise up to two gaps remain, left and
    // right of its span, and the span itself is not written.
    if (begin >= end) {
      gaps.push_back({0, width});
    } else {
      if (begin > 0) gaps.push_back({0, begin});
      if (end < width) gaps.push_back({end, width});
    }
    T* row = output.ptr<T>(y);
    for (size_t k = 0; k < sources.size() && !gaps.empty(); ++k) {
      const cv::Mat& image = *sources[k].image;
      take_span(gaps, source_span(back[k], image.size(), y, width),
                [&](int from, int to) { sample_run<T>(image, back[k], y, from, to, row); });
    }
    // Pixels in the gaps still open keep the value they had in output, and are counted for the
    // caller.
    for (const RowSpan& gap : gaps) left += gap.length();
  }
  return left;
}

}  // namespace

RowSpan source_span(const cv::Matx23d& back, cv::Size source_size, int row, int width) {
  // Both calls narrow the same [lo, hi], so the columns that remain have their x and y inside the
  // source.
  double lo = 0, hi = width - 1;
  if (!axis_interval(back(0, 0), back(0, 1) * row + back(0, 2), source_size.width - 1, lo, hi) ||
      !axis_interval(back(1, 0), back(1, 1) * row + back(1, 2), source_size.height - 1, lo, hi))
    return {};
  // Rounding inward can leave no column: lo = 2.3 and hi = 2.7 give begin = end = 3, an empty span
  // that take_span() ignores.
  const int begin = static_cast<int>(std::ceil(lo));
  const int end = static_cast<int>(std::floor(hi)) + 1;
  return {std::max(begin, 0), std::min(end, width)};
}

bool sources_cover(const std::vector<cv::Matx23d>& to_output, cv::Size source_size,
                   cv::Size output_size) {
  std::vector<cv::Matx23d> back;
  for (const cv::Matx23d& m : to_output) back.push_back(inverted(m));
  Gaps gaps;
  for (int y = 0; y < output_size.height; ++y) {
    // Each row starts as a single full gap, since no pixels of the output's own are counted here;
    // the first row left with a gap settles the answer.
    gaps.assign(1, {0, output_size.width});
    for (size_t k = 0; k < back.size() && !gaps.empty(); ++k)
      take_span(gaps, source_span(back[k], source_size, y, output_size.width), [](int, int) {});
    if (!gaps.empty()) return false;
  }
  return true;
}

int64_t fill_from_sources(cv::Mat& output, const std::vector<RowSpan>& own,
                          const std::vector<FillSource>& sources) {
  CV_Assert(output.type() == CV_8UC3 || output.type() == CV_16UC3);
  CV_Assert(static_cast<int>(own.size()) == output.rows);
  for (const FillSource& s : sources) CV_Assert(s.image && s.image->type() == output.type());
  return output.depth() == CV_8U ? fill_rows<uchar>(output, own, sources)
                                 : fill_rows<ushort>(output, own, sources);
}
