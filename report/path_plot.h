// The plot of a run along a planned path (--follow): four charts stacked (x
// and y in px, angle in degrees, scale, over time in s), each with the
// camera's path as measured and the path the crop follows (motion_row.h's
// PathPoint), drawn with Qt Charts into a PNG and an SVG in the style of the
// motion plot. A new shot starts its lines anew.
#pragma once

#include <string>
#include <vector>

#include "report/motion_row.h"

// Needs a QApplication. Rows without a path are left out. False with *error
// set when a file cannot be written.
bool draw_path_plot(const std::vector<MotionRow>& rows, const std::string& png_path,
                    const std::string& svg_path, std::string* error);
