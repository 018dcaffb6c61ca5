/*
 * Passes each row and written frame of a run on to the CSV file, the figures, the meter and the
 * plot series, and keeps the totals. A frame's add must come before its add_written, which takes
 * the time of the last row. finish_csv comes last.
 */
#include "report/run_report.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// The path is made absolute at once, so a later change of working directory does not move the
// files. "out" and "out/" both end as ".../out/".
RunReport::RunReport(std::string dir) : dir_(std::move(dir)) {
  std::error_code error;
  fs::path base = fs::absolute(dir_, error).lexically_normal();
  if (!base.has_filename()) base = base.parent_path();
  base_ = base.string() + "/";
}

void RunReport::open_csv(CsvColumns columns) {
  // A failed attempt is not repeated for each row; the gathering goes on without a CSV.
  if (csv_ || !dir_problem_.empty()) return;
  std::error_code error;
  const fs::path folder = fs::path(base_).parent_path();
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder)) {
    dir_problem_ = "cannot make the report directory " + dir_;
    if (error) dir_problem_ += ": " + error.message();
    return;
  }
  columns_ = columns;
  csv_ = std::make_unique<FileBeside>(base_ + "motion.csv");
  csv_->write(motion_csv_header(columns_));
}

void RunReport::add(const MotionRow& row) {
  open_csv(columns_of(row));
  if (csv_) csv_->write(motion_csv_line(row, columns_));
  figures_.add(row);
  motion_.add(row);
  path_.add(row);
  last_time_ = row.time_s;
  ++totals_.frames_read;
  if (row.event == FrameEvent::kRecovered) ++totals_.recoveries;
}

void RunReport::add_written(const cv::Mat& input, const cv::Mat& written,
                            int64_t black_border_pixels, bool reference) {
  ++totals_.frames_written;
  const Correction left = meter_.add(input, written, black_border_pixels, reference);
  figures_.add_left(left);
  motion_.add_left(last_time_, left);
}

void RunReport::keep_written(long kept) {
  // Can only lower the count: with 300 written, 298 kept gives 298 and 310 leaves 300.
  totals_.frames_written = std::min<int64_t>(totals_.frames_written, kept);
}

bool RunReport::finish_csv(std::string* error, bool* no_dir) {
  // Does nothing after a first row. Past the check below, csv_ is set.
  open_csv({});
  *no_dir = !dir_problem_.empty();
  if (*no_dir) {
    *error = dir_problem_;
    return false;
  }
  if (csv_->commit()) return true;
  *error = "cannot write " + base_ + "motion.csv: " + csv_->reason();
  return false;
}
