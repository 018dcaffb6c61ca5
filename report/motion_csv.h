// motion.csv: one row per frame read, after a header line
//
//   index,time_s,dx_px,dy_px,angle_deg,scale,features_tracked,features_used,event
//
// with fixed decimals (6 for the time and the scale, 4 for the shift, 5 for
// the angle) and a decimal point whatever the locale; the event is its word
// (protocol/frame_event.h), empty for a step without a frame.
//
// A run along a planned path (--follow) appends the camera's measured path
// and the planned path (motion_row.h), with the same decimals:
//
//   ...,measured_x_px,measured_y_px,measured_angle_deg,measured_scale,
//       planned_x_px,planned_y_px,planned_angle_deg,planned_scale
//
// A row without a path leaves those fields empty.
//
// A run that put a rolling shutter's rows back appends the wobble it took
// out of each frame (motion_row.h), with 4 decimals, last:
//
//   ...,readout_wobble_px
#pragma once

#include <string>
#include <vector>

#include "report/motion_row.h"

// The columns after the first nine a motion.csv has.
struct CsvColumns {
  bool paths = false, wobble = false;
};
// The columns a row asks for: those of the values it has.
CsvColumns columns_of(const MotionRow& row);

// False when the file cannot be written. The path and wobble columns are
// written when any row has a path or a wobble.
bool write_motion_csv(const std::string& path, const std::vector<MotionRow>& rows);
// The header line and a row's line, each ended with '\n'.
std::string motion_csv_header(CsvColumns columns);
std::string motion_csv_line(const MotionRow& row, CsvColumns columns);
// The rows of a motion.csv (columns found by their names), with their paths
// and wobble when the file has those columns; false with *error set when it cannot
// be read, lacks a column, or a row holds a field that is not a number, an
// event word that names no event, or a path only in part.
bool read_motion_csv(const std::string& path, std::vector<MotionRow>& rows, std::string* error);
