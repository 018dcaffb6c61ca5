/*
 * Spreads each row's values over one thinned series per plotted quantity, so that the plots can be
 * drawn without keeping the rows.
 */
#include "report/plot_series.h"

double plot_quantity(const Correction& c, int quantity) {
  switch (quantity) {
    case 0: return c.dx;
    case 1: return c.dy;
    case 2: return c.angle_deg;
    default: return c.scale;
  }
}

void MotionSeries::add(const MotionRow& row) {
  // The last quantity, the scale, is left out of the motion plot.
  for (int q = 0; q < kPlotQuantities - 1; ++q)
    correction[q].add(row.time_s, plot_quantity(row.correction, q));
  if (!row.wobble_px) return;
  any_wobble = true;
  wobble.add(row.time_s, *row.wobble_px);
}

void MotionSeries::add_left(double time_s, const Correction& l) {
  // An unmeasured frame brings NaN, which ThinnedSeries::add drops.
  for (int q = 0; q < kPlotQuantities - 1; ++q) left[q].add(time_s, plot_quantity(l, q));
}

void PathSeries::add(const MotionRow& row) {
  if (!row.path) return;
  const bool new_shot = !any || row.event == FrameEvent::kReference;
  any = true;
  for (int q = 0; q < kPlotQuantities; ++q) {
    // Both series start their lines together, so measured and planned keep the same number of
    // lines.
    if (new_shot) {
      measured[q].start_line();
      planned[q].start_line();
    }
    measured[q].add(row.time_s, plot_quantity(row.path->measured, q));
    planned[q].add(row.time_s, plot_quantity(row.path->planned, q));
  }
}
