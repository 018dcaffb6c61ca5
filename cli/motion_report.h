// The motion report of a run (tavrin-cli --report DIR): four files in DIR,
// which is made when missing.
//
//   motion.csv    one row per frame read, after a header line:
//                 index,time_s,dx_px,dy_px,angle_deg,scale,features_tracked,
//                 features_used,event
//   summary.json  frames read and written, recoveries, the RMS and maximum
//                 of the correction (the length of (dx, dy) over every row;
//                 a frame written unwarped counts with 0), the
//                 inter-frame transformation fidelity of input and output,
//                 the share of black border pixels, and the RMS and maximum
//                 of what is left (output_meter.h) over the frames measured
//   motion.png    the correction over time (x and y in px, angle in degrees)
//   motion.svg    beside what is left of the shake, drawn with Qt Charts
//
// Numbers that are unknown (no frame pair, nothing measured) are null in the
// JSON. Drawing needs a QApplication: one is made for the drawing when the
// program has none, on the offscreen platform when there is no display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/motion_correction.h"
#include "cli/output_meter.h"

struct MotionRow {
  int index = 0;
  double time_s = 0;
  Correction correction;  // decompose_correction of the frame's matrix
  int features_tracked = 0, features_used = 0;
  std::string event;  // what happened to the frame, a short word
};

struct RunTotals {
  int64_t frames_read = 0, frames_written = 0, recoveries = 0;
};

// Writes the four files; false with *error set (when given) when one of
// them cannot be written.
bool write_motion_report(const std::string& dir, const std::vector<MotionRow>& rows,
                         const RunTotals& totals, const OutputMeter& meter,
                         std::string* error = nullptr);
