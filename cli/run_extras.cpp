#include "cli/run_extras.h"

#include "stabilize/compensation.h"
#include "stabilize/warp_coverage.h"

cv::Mat RunExtras::motion_of(const StepResult& step) {
  // A frame written as read was, in effect, warped with the identity.
  return step.motion.empty() ? cv::Mat::eye(2, 3, CV_64F) : step.motion;
}

SessionOptions RunExtras::analysis_options() {
  SessionOptions options;
  options.observe = [this](const FrameRecord& record) {
    frame_size_ = record.input->size();
    if (!record.step->adjusted.empty()) motions_.push_back(motion_of(*record.step).clone());
  };
  return options;
}

void RunExtras::choose_crop(std::ostream& console) {
  if (motions_.empty()) return;
  crop_ = largest_common_crop(motions_, frame_size_);
  motions_.clear();
  if (crop_.empty())
    console << "no rectangle is covered by every frame: the border stays black" << std::endl;
}

SessionOptions RunExtras::session_options() {
  SessionOptions options;
  if (options_.border != Border::kBlack)
    options.finish_adjusted = [this](const cv::Mat& input, const StepResult& step) {
      return finish(input, step);
    };
  if (!options_.report_dir.empty())
    options.observe = [this](const FrameRecord& record) { observe(record); };
  return options;
}

cv::Mat RunExtras::finish(const cv::Mat& input, const StepResult& step) {
  const cv::Mat motion = motion_of(step);
  if (options_.border == Border::kFill) {
    step.adjusted.copyTo(finished_);
    black_pixels_ = fill_.fill(finished_, motion);
    return finished_;
  }
  if (crop_.empty()) return step.adjusted;
  finished_.create(input.size(), input.type());
  crop_warp(input, motion, crop_, finished_);
  black_pixels_ = 0;
  return finished_;
}

void RunExtras::observe(const FrameRecord& record) {
  const StepResult& step = *record.step;
  const cv::Size size = record.input->size();
  const cv::Mat motion = motion_of(step);
  MotionRow row;
  row.index = static_cast<int>(record.index);
  row.time_s = record.time_s;
  row.correction = decompose_correction(motion, size);
  row.features_tracked = step.features_tracked;
  row.features_used = step.features_used;
  row.event = step.event;
  rows_.push_back(row);
  ++totals_.frames_read;
  if (row.event == "recovered") ++totals_.recoveries;
  if (record.written.empty()) return;
  ++totals_.frames_written;
  if (options_.border == Border::kBlack)
    black_pixels_ =
        static_cast<int64_t>(size.area()) - covered_count(covered_spans(motion, size, size));
  meter_.add(row.index, *record.input, record.written, black_pixels_, row.event == "reference");
}

bool RunExtras::write_report(std::ostream& console) {
  if (options_.report_dir.empty()) return true;
  std::string error;
  if (write_motion_report(options_.report_dir, rows_, totals_, meter_, &error)) return true;
  console << "cannot write the report into " << options_.report_dir << ": " << error << std::endl;
  return false;
}
