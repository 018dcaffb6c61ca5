// The motion report of a run (tavrin-cli --report DIR): four files in DIR,
// which is made when missing.
//
//   motion.csv    one row per frame read (motion_csv.h)
//   summary.json  the run's totals and figures (motion_summary.h)
//   motion.png    the correction over time (x and y in px, angle in degrees)
//   motion.svg    beside what is left of the shake, drawn with Qt Charts
//
// and, for a run along a planned path (--follow: rows with a path), two more:
//
//   path.png      the camera's measured path beside the planned one (x, y,
//   path.svg      angle and scale; path_plot.h)
//
// The rows are gathered while the run goes (run_report.h); each file is
// written beside its name and takes it once complete. Drawing needs a
// QApplication: one is made for the drawing when the program has none, on
// the offscreen platform when there is no display.
#pragma once

#include <string>
#include <vector>

#include "report/run_report.h"

// Ends motion.csv and writes the other files, each whatever became of the
// others; a line for each that cannot be written ("cannot write PATH:
// REASON"), none when all were. A DIR that cannot be made is one line.
std::vector<std::string> write_motion_report(RunReport& report);

// The paths of the four files in DIR, as write_motion_report names them;
// the six of a run along a planned path with `with_path`.
std::vector<std::string> motion_report_files(const std::string& dir, bool with_path = false);
