// The points of one quantity of a plot, (time, value) in the order they
// come, thinned as they come so that a plot of a clip of any length holds
// at most about 2 x kMaxBins points: up to kMaxBins points every point is
// kept; past that the points are put in bins of consecutive points (the
// width doubled whenever the bins would be more), of which each keeps its
// lowest and its highest point, so that a spike stays on the plot. A series
// may hold several lines (one per shot): no bin joins two of them.
#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <vector>

class ThinnedSeries {
 public:
  static constexpr size_t kMaxBins = 1024;

  explicit ThinnedSeries(size_t max_bins = kMaxBins) : max_bins_(max_bins) {}

  // The points after this belong to a new line; a line may stay empty.
  void start_line();
  // A point of the current line (the first line when none was started);
  // one with a time or value that is not finite is left out.
  void add(double t, double v);

  // Each line's points in order: every point while the series holds no
  // more than max_bins of them, else the lowest and highest of each bin,
  // in the order they came.
  std::vector<std::vector<cv::Point2d>> lines() const;

 private:
  struct Point {
    double t, v;
    size_t order;  // among all points added
  };
  // The points of one bin on one line.
  struct Piece {
    size_t line;
    Point low, high;
  };
  struct Bin {
    std::vector<Piece> pieces;
    size_t count = 0;  // points put into it
  };

  void halve_bins();

  const size_t max_bins_;
  size_t width_ = 1;  // points a bin holds
  size_t lines_ = 0, added_ = 0;
  std::vector<Bin> bins_;
};
