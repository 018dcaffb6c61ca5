/*
 * Folds rows one at a time into sums, counts and maxima, so no row is kept. Values that are not
 * finite are left out of the spreads and extents, and a reference frame or a missing path point
 * restarts the step measurement.
 */
#include "report/motion_figures.h"

#include <algorithm>

void Spread::add(const Correction& c) {
  const double length = std::hypot(c.dx, c.dy);
  if (!std::isfinite(length)) return;
  sum_ += length * length;
  max_ = std::max(max_, length);
  ++n_;
}

double Spread::rms() const { return n_ > 0 ? std::sqrt(sum_ / static_cast<double>(n_)) : NAN; }

void Extent::add(double v) {
  if (!std::isfinite(v)) return;
  sum_ += v;
  max_ = n_ > 0 ? std::max(max_, v) : v;
  ++n_;
}

// Centres at x = 0, 3 and 10 give steps of 3 and 7 and one change of step, 4. fmax() ignores the
// initial NaN.
void Steps::add(const Correction* point, bool new_shot) {
  if (!point || new_shot) run_ = 0;
  if (!point) return;
  const cv::Point2d at(point->dx, point->dy);
  if (run_ >= 1) {
    const cv::Point2d next = at - before_;
    step_max_ = std::fmax(step_max_, cv::norm(next));
    if (run_ >= 2) accel_max_ = std::fmax(accel_max_, cv::norm(next - move_));
    move_ = next;
  }
  before_ = at;
  ++run_;
}

void MotionFigures::add(const MotionRow& row) {
  correction_.add(row.correction);
  const bool new_shot = row.event == FrameEvent::kReference;
  measured_.add(row.path ? &row.path->measured : nullptr, new_shot);
  planned_.add(row.path ? &row.path->planned : nullptr, new_shot);
  has_path_ = has_path_ || row.path.has_value();
  if (row.wobble_px) wobble_.add(*row.wobble_px);
}
