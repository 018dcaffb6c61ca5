// The plot of a run along a planned path (--follow): four charts stacked (x
// and y in px, angle in degrees, scale, over time in s), each with the
// camera's path as measured and the path the crop follows (motion_row.h's
// PathPoint), drawn with Qt Charts into a PNG and an SVG in the style of the
// motion plot. A new shot starts its lines anew.
#pragma once

#include <string>
#include <vector>

#include "report/plot_series.h"

// Needs a QApplication. Writes both files; false, with a line for each that
// cannot be written added to *errors, when one cannot.
bool draw_path_plot(const PathSeries& series, const std::string& png_path,
                    const std::string& svg_path, std::vector<std::string>* errors);
