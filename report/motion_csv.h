// motion.csv: one row per frame read, after a header line
//
//   index,time_s,dx_px,dy_px,angle_deg,scale,features_tracked,features_used,event
//
// with fixed decimals (6 for the time and the scale, 4 for the shift, 5 for
// the angle) and a decimal point whatever the locale; the event is its word
// (session/protocol/frame_event.h), empty for a step without a frame.
#pragma once

#include <string>
#include <vector>

#include "report/motion_row.h"

// False when the file cannot be written.
bool write_motion_csv(const std::string& path, const std::vector<MotionRow>& rows);
// The rows of a motion.csv (columns found by their names); false with
// *error set when it cannot be read, lacks a column, or a row holds a field
// that is not a number or an event word that names no event.
bool read_motion_csv(const std::string& path, std::vector<MotionRow>& rows, std::string* error);
