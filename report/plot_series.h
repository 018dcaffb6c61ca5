// The lines of the report's two plots, fed a row at a time and thinned as
// they come (thinned_series.h): the motion plot's correction and what is
// left (and a rolling shutter's wobble taken out), and a planned path's
// measured and planned lines, one pair per shot.
#pragma once

#include "report/motion_row.h"
#include "report/thinned_series.h"

// The quantities a plot shows, in its order: x and y in px, the angle in
// degrees, the scale (the path plot only).
constexpr int kPlotQuantities = 4;
double plot_quantity(const Correction& c, int quantity);

struct MotionSeries {
  ThinnedSeries correction[kPlotQuantities - 1], left[kPlotQuantities - 1];
  ThinnedSeries wobble;
  bool any_wobble = false;  // some row had a wobble

  void add(const MotionRow& row);
  // What is left in a written frame, at its row's time.
  void add_left(double time_s, const Correction& left);
};

struct PathSeries {
  ThinnedSeries measured[kPlotQuantities], planned[kPlotQuantities];
  bool any = false;  // some row had a path

  // Rows without a path are left out; a new reference starts a new shot.
  void add(const MotionRow& row);
};
