// The motion report of a run (tavrin-cli --report DIR), gathered while the
// run goes so that its memory stays the same however long the clip: each
// row goes to motion.csv at once (written beside its name until the report
// is done, file_beside.h), and only what the other files need is kept: the
// totals, the running figures of summary.json and the plots' thinned lines.
// DIR and motion.csv are made at the first row (at the end when there was
// none); motion_report.h writes the rest.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "report/file_beside.h"
#include "report/motion_csv.h"
#include "report/motion_figures.h"
#include "report/motion_row.h"
#include "report/motion_summary.h"
#include "report/output_meter.h"
#include "report/plot_series.h"

class RunReport {
 public:
  explicit RunReport(std::string dir);

  // The row of the next frame read. Whether motion.csv has the path and
  // wobble columns follows from the first row: a run along a planned path
  // has a path on every row from the first, one that put a rolling
  // shutter's rows back a wobble.
  void add(const MotionRow& row);
  // The frame of the last row as it was written, beside the frame as read
  // (output_meter.h).
  void add_written(const cv::Mat& input, const cv::Mat& written, int64_t black_border_pixels,
                   bool reference);
  void set_crop_ratio(double ratio) { totals_.crop_ratio = ratio; }
  // The rolling shutter's readout the run took (motion_summary.h).
  void set_readout(double readout, bool estimated, std::optional<double> spread) {
    totals_.readout = readout;
    totals_.readout_estimated = estimated;
    totals_.readout_spread = spread;
  }
  // The stabilized file holds only `kept` of the frames written to it.
  void keep_written(long kept);

  // Ends motion.csv (the header alone when no row came) and puts it in
  // place; false with *error set ("cannot write DIR/motion.csv: REASON",
  // or why DIR could not be made, which stops every file).
  bool finish_csv(std::string* error, bool* no_dir);

  const std::string& dir() const { return dir_; }
  // The absolute folder of the files, ending in '/'.
  const std::string& base() const { return base_; }
  const RunTotals& totals() const { return totals_; }
  const OutputMeter& meter() const { return meter_; }
  const MotionFigures& figures() const { return figures_; }
  const MotionSeries& motion_series() const { return motion_; }
  const PathSeries& path_series() const { return path_; }

 private:
  // Makes DIR and opens motion.csv, once.
  void open_csv(CsvColumns columns);

  std::string dir_, base_;
  std::string dir_problem_;  // why DIR could not be made
  std::unique_ptr<FileBeside> csv_;
  CsvColumns columns_;
  double last_time_ = 0;
  RunTotals totals_;
  OutputMeter meter_;
  MotionFigures figures_;
  MotionSeries motion_;
  PathSeries path_;
};
