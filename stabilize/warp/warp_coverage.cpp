#include "stabilize/warp/warp_coverage.h"

#include <algorithm>
#include <array>

#include "stabilize/warp/bilinear_warp.h"

namespace {

// The warp's fixed point: coordinate sums in 1/1024 pixel, source points in
// 1/32 pixel, half a 1/32 step added for rounding.
constexpr double kCoordScale = 1024;
constexpr int kShift = 5;
constexpr int64_t kRoundDelta = 16;

// One source axis of the map: the coordinate, in 1/32 pixel, of destination
// pixel (x, y) is (row(y) + column(x)) >> 5, each part rounded as the warp
// rounds it. Kept in 64 bits, so no sum can overflow.
struct Axis {
  double per_column, per_row, offset;
  int64_t limit;  // covered from 0 to limit, both included

  int64_t row_part(int y) const {
    return cv::saturate_cast<int>((per_row * y + offset) * kCoordScale) + kRoundDelta;
  }
  int64_t column_part(int x) const { return cv::saturate_cast<int>(per_column * x * kCoordScale); }
  int64_t at(int64_t row, int x) const { return (row + column_part(x)) >> kShift; }
  bool inside(int64_t row, int x) const {
    const int64_t v = at(row, x);
    return v >= 0 && v <= limit;
  }
};

// The first column in [0, width) from which on `past` holds, for a
// predicate that, once true, stays true as the column grows; width if none.
template <typename Predicate>
int first_column(int width, Predicate past) {
  int lo = 0, hi = width;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (past(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// The columns of one row where the axis lies inside [0, limit]: a run,
// since the coordinate moves one way along the row.
RowSpan axis_span(const Axis& axis, int64_t row, int width) {
  if (axis.per_column >= 0) {
    const int begin = first_column(width, [&](int x) { return axis.at(row, x) >= 0; });
    const int end = first_column(width, [&](int x) { return axis.at(row, x) > axis.limit; });
    return {begin, end};
  }
  const int begin = first_column(width, [&](int x) { return axis.at(row, x) <= axis.limit; });
  const int end = first_column(width, [&](int x) { return axis.at(row, x) < 0; });
  return {begin, end};
}

struct Axes {
  Axis x, y;
};

Axes axes_of(const cv::Mat& motion, cv::Size source_size) {
  const std::array<double, 6> M = warp_inverse_map(motion);
  return {Axis{M[0], M[1], M[2], 32 * int64_t{source_size.width - 1}},
          Axis{M[3], M[4], M[5], 32 * int64_t{source_size.height - 1}}};
}

}  // namespace

std::vector<RowSpan> covered_spans(const cv::Mat& motion, cv::Size source_size,
                                   cv::Size destination_size) {
  const Axes axes = axes_of(motion, source_size);
  const int width = destination_size.width;
  std::vector<RowSpan> spans(std::max(destination_size.height, 0));
  if (source_size.width < 1 || source_size.height < 1) return spans;
  for (int y = 0; y < destination_size.height; ++y) {
    const RowSpan sx = axis_span(axes.x, axes.x.row_part(y), width);
    const RowSpan sy = axis_span(axes.y, axes.y.row_part(y), width);
    spans[y] = {std::max(sx.begin, sy.begin), std::min(sx.end, sy.end)};
  }
  return spans;
}

bool covers_whole(const cv::Mat& motion, cv::Size source_size, cv::Size destination_size) {
  if (source_size.width < 1 || source_size.height < 1) return false;
  const Axes axes = axes_of(motion, source_size);
  // Each coordinate is monotone along rows and along columns, so its
  // extremes over the frame lie at the corners.
  const int right = destination_size.width - 1, bottom = destination_size.height - 1;
  for (int y : {0, bottom}) {
    const int64_t row_x = axes.x.row_part(y), row_y = axes.y.row_part(y);
    for (int x : {0, right})
      if (!axes.x.inside(row_x, x) || !axes.y.inside(row_y, x)) return false;
  }
  return true;
}

cv::Mat spans_to_mask(const std::vector<RowSpan>& spans, int width) {
  cv::Mat mask(static_cast<int>(spans.size()), width, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < mask.rows; ++y)
    if (spans[y].length() > 0)
      mask.row(y).colRange(spans[y].begin, spans[y].end).setTo(cv::Scalar(255));
  return mask;
}

int64_t covered_count(const std::vector<RowSpan>& spans) {
  int64_t n = 0;
  for (const RowSpan& s : spans) n += s.length();
  return n;
}
