// The figures summary.json gives of a run's rows, kept as running sums and
// extremes while the rows come, so that they take the same memory however
// long the clip: the spread of the correction and of what is left, and the
// largest steps of a planned path's measured and planned centres within a
// shot, and the largest and mean wobble a rolling shutter's readout took
// out (motion_summary.h says what each is).
#pragma once

#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>

#include "report/motion_row.h"

// RMS and maximum of the lengths of (dx, dy), over the finite ones; NaN
// while there is none.
class Spread {
 public:
  void add(const Correction& c);
  double rms() const;
  double max() const { return n_ > 0 ? max_ : NAN; }

 private:
  double sum_ = 0, max_ = 0;
  int64_t n_ = 0;
};

// The largest first and second differences of a path's centre within a
// shot; NaN when there are none.
class Steps {
 public:
  // A row without a path point ends the shot, as a new reference does.
  void add(const Correction* point, bool new_shot);
  double step_max() const { return step_max_; }
  double accel_max() const { return accel_max_; }

 private:
  double step_max_ = NAN, accel_max_ = NAN;
  cv::Point2d before_, move_;
  int run_ = 0;  // points of the shot so far
};

// The largest and the mean of a row's value, over the finite ones; NaN
// while there is none.
class Extent {
 public:
  void add(double v);
  double max() const { return n_ > 0 ? max_ : NAN; }
  double mean() const { return n_ > 0 ? sum_ / static_cast<double>(n_) : NAN; }
  bool any() const { return n_ > 0; }

 private:
  double sum_ = 0, max_ = 0;
  int64_t n_ = 0;
};

class MotionFigures {
 public:
  void add(const MotionRow& row);
  void add_left(const Correction& left) { left_.add(left); }

  const Spread& correction() const { return correction_; }
  const Spread& left() const { return left_; }
  const Steps& measured() const { return measured_; }
  const Steps& planned() const { return planned_; }
  const Extent& wobble() const { return wobble_; }
  // Some row had a path.
  bool has_path() const { return has_path_; }

 private:
  Spread correction_, left_;
  Steps measured_, planned_;
  Extent wobble_;
  bool has_path_ = false;
};
