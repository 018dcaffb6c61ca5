// summary.json: frames read and written, recoveries, the RMS and maximum of
// the correction (the length of (dx, dy) over every row; a frame written
// unwarped counts with 0), the inter-frame transformation fidelity of input
// and output, the share of black border pixels, and the RMS and maximum of
// what is left (output_meter.h) over the frames measured. A number that is
// unknown (no frame pair, nothing measured) is null.
//
// A run along a planned path (rows with a path) adds the crop it keeps
// (crop_ratio, the share of the width and height) and the largest move of
// the centre from one frame to the next in its shot: of the measured path
// (measured_step_max_px) and of the planned path (planned_step_max_px), and
// the largest change of the planned path's move (planned_accel_max_px, its
// second difference), which a smooth path keeps small.
//
// A run that put a rolling shutter's rows back adds the readout it took
// (rolling_shutter_readout, a share of the frame time), whether it was
// estimated from the footage (rolling_shutter_estimated) and, for an
// estimate, how far the estimates of the clip's quarters lie from it
// (rolling_shutter_spread; null when the motion could not tell it, and the
// readout is then 0). Its rows' wobble, the largest move of a frame's
// corner back to its middle row's pose, adds its largest and mean over the
// frames (readout_wobble_max_px, readout_wobble_mean_px).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/motion_figures.h"
#include "report/motion_row.h"
#include "report/output_meter.h"

struct RunTotals {
  int64_t frames_read = 0, frames_written = 0, recoveries = 0;
  std::optional<double> crop_ratio = std::nullopt;  // a run along a planned path: the crop it keeps
  // A run with a rolling shutter's readout: the readout, and for an
  // estimate how sure it is (nullopt: the motion could not tell).
  std::optional<double> readout = std::nullopt, readout_spread = std::nullopt;
  bool readout_estimated = false;
};

// The text of summary.json.
std::string motion_summary_json(const MotionFigures& figures, const RunTotals& totals,
                                const OutputMeter& meter);

// A JSON number as Qt's JSON writer puts it (summary.json was first written
// with it): null when not finite; else the fewest digits that read back as
// the same double, without an exponent but below 1e-4, and from 2^64 on
// where that would be more than 5 zeros; the exponent has two digits or
// more (1.5e-05, 2e+19).
std::string json_number(double v);
