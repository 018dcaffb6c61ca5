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

// The fill decides which frame gives a block of the uncovered part in
// tiles of this many rows and columns, so that a figure that moved between
// the frames comes whole from one of them, or not at all.
constexpr int kTile = 16;
// The seam of a tile: the frame's own pixels within this many of it.
constexpr int kSeam = 6;
// At most this many of the frames that cover a tile are compared.
constexpr size_t kCompared = 8;
// A pixel differs when a channel is more than this many levels (8-bit)
// apart: resampling and noise stay below it, a figure that moved does not.
constexpr int kDiffers = 40;
// A frame agrees with the seam when at most one of this many of its pixels
// there differs.
constexpr int kAgreeShare = 16;

// A run of columns [begin, end) of one output row.
struct RowRun {
  int y = 0;
  RowSpan span;
};

// The runs of the rectangle [x0, x1) x [y0, y1) that lie inside (`inside`)
// or outside the frame's own covered columns.
void add_runs(const std::vector<RowSpan>& own, int width, int x0, int x1, int y0, int y1,
              bool inside, std::vector<RowRun>& runs) {
  for (int y = std::max(y0, 0); y < std::min<int>(y1, static_cast<int>(own.size())); ++y) {
    const int begin = std::clamp(own[y].begin, 0, width);
    const int end = std::clamp(own[y].end, begin, width);
    const int a = std::max(x0, 0), b = std::min(x1, width);
    if (inside) {
      if (std::max(a, begin) < std::min(b, end))
        runs.push_back({y, {std::max(a, begin), std::min(b, end)}});
      continue;
    }
    Gaps gaps{{a, b}};
    if (begin < end) take_span(gaps, {begin, end}, [](int, int) {});
    for (const RowSpan& gap : gaps)
      if (gap.length() > 0) runs.push_back({y, gap});
  }
}

template <typename T>
class TileChoice {
 public:
  TileChoice(const cv::Mat& output, const std::vector<FillSource>& sources,
             const std::vector<cv::Matx23d>& back)
      : output_(output),
        sources_(sources),
        back_(back),
        differs_(kDiffers * (sizeof(T) == 1 ? 1 : 257)) {}

  // The source that gives a tile's uncovered pixels first: the nearest
  // frame that covers some of them and agrees with the frame's own pixels
  // along the tile's seam, so that a figure that moved is not put into the
  // fill from a frame that saw it near the edge. 0 (nearest first) when
  // none agrees (something moves across the seam itself: the nearest
  // frame's view of it is the closest); -1 when the tile has no seam to
  // tell by.
  int choose(const std::vector<RowRun>& tile, const std::vector<RowRun>& seam) const {
    size_t seam_pixels = 0;
    for (const RowRun& run : seam) seam_pixels += run.span.length();
    if (seam_pixels == 0) return -1;
    size_t compared = 0;
    for (size_t k = 0; k < sources_.size() && compared < kCompared; ++k) {
      if (!covers_some(k, tile)) continue;
      ++compared;
      size_t common = 0, differing = 0;
      compare(k, seam, common, differing);
      // A frame that sees too little of the seam cannot tell.
      if (common * 2 >= seam_pixels && differing * kAgreeShare <= common)
        return static_cast<int>(k);
    }
    return 0;
  }

 private:
  bool covers_some(size_t k, const std::vector<RowRun>& runs) const {
    const cv::Size size = sources_[k].image->size();
    for (const RowRun& run : runs) {
      const RowSpan span = source_span(back_[k], size, run.y, output_.cols);
      if (std::max(span.begin, run.span.begin) < std::min(span.end, run.span.end)) return true;
    }
    return false;
  }

  // Samples source k over the runs it covers and counts the pixels that
  // differ from the output there.
  void compare(size_t k, const std::vector<RowRun>& runs, size_t& common, size_t& differing) const {
    const cv::Mat& image = *sources_[k].image;
    const int channels = image.channels();
    for (const RowRun& run : runs) {
      const RowSpan span = source_span(back_[k], image.size(), run.y, output_.cols);
      const int begin = std::max(span.begin, run.span.begin),
                end = std::min(span.end, run.span.end);
      if (begin >= end) continue;
      sampled_.resize(static_cast<size_t>(output_.cols) * channels);
      sample_run<T>(image, back_[k], run.y, begin, end, sampled_.data());
      const T* own = output_.ptr<T>(run.y);
      for (int u = begin; u < end; ++u) {
        ++common;
        for (int c = 0; c < channels; ++c) {
          const size_t at = static_cast<size_t>(u) * channels + c;
          if (std::abs(static_cast<int>(sampled_[at]) - static_cast<int>(own[at])) > differs_) {
            ++differing;
            break;
          }
        }
      }
    }
  }

  const cv::Mat& output_;
  const std::vector<FillSource>& sources_;
  const std::vector<cv::Matx23d>& back_;
  const int differs_;
  mutable std::vector<T> sampled_;
};

template <typename T>
int64_t fill_rows(cv::Mat& output, const std::vector<RowSpan>& own,
                  const std::vector<FillSource>& sources) {
  std::vector<cv::Matx23d> back;
  for (const FillSource& s : sources) back.push_back(inverted(s.to_output));
  const int width = output.cols;
  // The seams are the frame's own pixels, which the fill never writes.
  const TileChoice<T> choice(output, sources, back);
  int64_t left = 0;
  std::vector<size_t> order(sources.size());
  for (int y0 = 0; y0 < output.rows; y0 += kTile) {
    const int y1 = std::min(y0 + kTile, output.rows);
    // The choice of each tile of the band; a tile without a seam takes that
    // of the nearest tile of its band that has one.
    const int tiles = (width + kTile - 1) / kTile;
    std::vector<int> chosen(tiles, -1);
    // The uncovered runs of every tile of the band, tile after tile.
    std::vector<RowRun> gaps, seam, tile;
    std::vector<size_t> tile_from(tiles + 1, 0);
    for (int t = 0; t < tiles; ++t) {
      const int x0 = t * kTile, x1 = std::min(x0 + kTile, width);
      tile.clear();
      add_runs(own, width, x0, x1, y0, y1, false, tile);
      gaps.insert(gaps.end(), tile.begin(), tile.end());
      tile_from[t + 1] = gaps.size();
      if (tile.empty()) continue;
      seam.clear();
      add_runs(own, width, x0 - kSeam, x1 + kSeam, y0 - kSeam, y1 + kSeam, true, seam);
      chosen[t] = choice.choose(tile, seam);
    }
    for (int t = 0; t < tiles; ++t) {
      if (tile_from[t] == tile_from[t + 1]) continue;
      int first = chosen[t];
      for (int d = 1; first < 0 && d < tiles; ++d) {
        if (t - d >= 0 && chosen[t - d] >= 0)
          first = chosen[t - d];
        else if (t + d < tiles && chosen[t + d] >= 0)
          first = chosen[t + d];
      }
      // Nearest first, the chosen source before all.
      for (size_t k = 0; k < order.size(); ++k) order[k] = k;
      if (first > 0) std::rotate(order.begin(), order.begin() + first, order.begin() + first + 1);
      for (size_t r = tile_from[t]; r < tile_from[t + 1]; ++r) {
        const RowRun& run = gaps[r];
        Gaps row_gaps{run.span};
        T* out = output.ptr<T>(run.y);
        for (size_t k = 0; k < order.size() && !row_gaps.empty(); ++k) {
          const cv::Mat& image = *sources[order[k]].image;
          const cv::Matx23d& from = back[order[k]];
          take_span(row_gaps, source_span(from, image.size(), run.y, width),
                    [&](int a, int b) { sample_run<T>(image, from, run.y, a, b, out); });
        }
        for (const RowSpan& gap : row_gaps) left += gap.length();
      }
    }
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
