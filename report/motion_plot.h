// The plot of the motion report: three charts stacked (x in px, y in px,
// angle in degrees over time in s), each with the correction the run made
// and what is left, drawn with Qt Charts into a PNG and an SVG; below them,
// for a run that put a rolling shutter's rows back, the wobble it took out
// (in px).
#pragma once

#include <string>
#include <vector>

#include "report/plot_series.h"

// Needs a QApplication (write_motion_report sees to it). Writes both files;
// false, with a line for each that cannot be written added to *errors, when
// one cannot.
bool draw_motion_plot(const MotionSeries& series, const std::string& png_path,
                      const std::string& svg_path, std::vector<std::string>* errors);
