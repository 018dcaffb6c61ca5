/*
 * Keeps a bounded outline of a growing series. Points fill the last bin until it holds width_ of
 * them; when there are too many bins, neighbours are merged in pairs and the width doubles. Line
 * numbers only grow, so the pieces of a bin stay in line order.
 */
#include "report/thinned_series.h"

#include <cmath>
#include <utility>

void ThinnedSeries::start_line() { ++lines_; }

void ThinnedSeries::add(double t, double v) {
  if (!std::isfinite(t) || !std::isfinite(v)) return;
  if (lines_ == 0) lines_ = 1;
  const Point point{t, v, added_++};
  const size_t line = lines_ - 1;
  if (bins_.empty() || bins_.back().count == width_) bins_.push_back({});
  Bin& bin = bins_.back();
  ++bin.count;
  if (bin.pieces.empty() || bin.pieces.back().line != line) {
    bin.pieces.push_back({line, point, point});
  } else {
    Piece& piece = bin.pieces.back();
    // Strict comparisons keep the earliest of equal values, so a flat stretch stays a single
    // point.
    if (v < piece.low.v) piece.low = point;
    if (v > piece.high.v) piece.high = point;
  }
  // With 1024 bins allowed, the 1025th point leaves 513 bins of width 2, the last holding one
  // point and still open.
  if (bins_.size() > max_bins_) halve_bins();
}

void ThinnedSeries::halve_bins() {
  std::vector<Bin> merged;
  merged.reserve(bins_.size() / 2 + 1);
  for (size_t i = 0; i < bins_.size(); i += 2) {
    Bin bin = std::move(bins_[i]);
    if (i + 1 < bins_.size()) {
      Bin& next = bins_[i + 1];
      bin.count += next.count;
      for (Piece& piece : next.pieces) {
        // Each bin has at least one piece, so back() is valid; only the first piece of the next
        // bin can continue its line.
        Piece& last = bin.pieces.back();
        if (last.line != piece.line) {
          bin.pieces.push_back(piece);
          continue;
        }
        if (piece.low.v < last.low.v) last.low = piece.low;
        if (piece.high.v > last.high.v) last.high = piece.high;
      }
    }
    merged.push_back(std::move(bin));
  }
  bins_ = std::move(merged);
  width_ *= 2;
}

std::vector<std::vector<cv::Point2d>> ThinnedSeries::lines() const {
  std::vector<std::vector<cv::Point2d>> lines(lines_);
  for (const Bin& bin : bins_)
    for (const Piece& piece : bin.pieces) {
      // Both points in the order they came; one when they are one.
      const bool low_first = piece.low.order <= piece.high.order;
      // A bin of values 5, 9, 2 gives 9 and then 2, so time never runs backwards on the line.
      const Point& first = low_first ? piece.low : piece.high;
      const Point& second = low_first ? piece.high : piece.low;
      std::vector<cv::Point2d>& line = lines[piece.line];
      line.emplace_back(first.t, first.v);
      if (second.order != first.order) line.emplace_back(second.t, second.v);
    }
  return lines;
}
