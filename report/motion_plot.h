// The plot of the motion report: three charts stacked (x in px, y in px,
// angle in degrees over time in s), each with the correction the run made
// and what is left, drawn with Qt Charts into a PNG and an SVG.
#pragma once

#include <string>
#include <vector>

#include "report/motion_row.h"
#include "report/output_meter.h"

// Needs a QApplication (write_motion_report sees to it). False with *error
// set when a file cannot be written.
bool draw_motion_plot(const std::vector<MotionRow>& rows, const std::vector<LeftShake>& left,
                      const std::string& png_path, const std::string& svg_path, std::string* error);
