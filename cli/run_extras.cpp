/*
 * Gathers the results of a run through callbacks handed to the session and turns them into a crop,
 * a filled border, a report and a notice. A cropped run takes two passes: analysis_options records
 * the motion of each frame, choose_crop picks the rectangle, and session_options then hands out
 * the replay. During the written pass observe keeps the counts and rows that write_report and
 * tell_disagreement read at the end.
 */
#include "cli/run_extras.h"

#include "stabilize/compensation.h"
#include "stabilize/warp_coverage.h"

namespace {

// A median feature this far off means the view is off too.
constexpr double kDisagreementPx = 2.0;

}  // namespace

cv::Mat RunExtras::motion_of(const StepResult& step) {
  // A frame written as read was, in effect, warped with the identity.
  return step.motion.empty() ? cv::Mat::eye(2, 3, CV_64F) : step.motion;
}

SessionOptions RunExtras::analysis_options() {
  SessionOptions options;
  options.observe = [this](const FrameRecord& record) {
    frame_size_ = record.input->size();
    const StepResult& step = *record.step;
    // Copies of a cv::Mat share their data, so the matrix is cloned to keep later frames from
    // changing the record.
    tracked_.push_back({!step.adjusted.empty(), motion_of(step).clone(), step.event,
                        step.features_tracked, step.features_used, step.disagreement_px});
  };
  return options;
}

void RunExtras::choose_crop(RunEnd end, std::ostream& console) {
  tracked_end_ = end;
  replay_ = true;
  std::vector<cv::Mat> motions;
  // Only frames with a warped image count, so the others cannot shrink the rectangle.
  for (const TrackedFrame& frame : tracked_)
    if (frame.written) motions.push_back(frame.motion);
  if (!motions.empty()) crop_ = largest_common_crop(motions, frame_size_);
  if (crop_.empty())
    console << "no rectangle is covered by every frame: the border stays black" << std::endl;
}

SessionOptions RunExtras::session_options() {
  SessionOptions options;
  if (replay_)
    options.replay = [this] {
      // The record is moved out, not copied, so this factory can serve one run, after choose_crop.
      return std::make_unique<CropReplay>(std::move(tracked_), tracked_end_, crop_);
    };
  else if (options_.border == Border::kFill)
    options.finish_adjusted = [this](const cv::Mat&, const StepResult& step) { return fill(step); };
  options.observe = [this](const FrameRecord& record) { observe(record); };
  return options;
}

cv::Mat RunExtras::fill(const StepResult& step) {
  // The fill works on a copy, which leaves step.adjusted as it was. The returned image shares
  // finished_, so the next call overwrites it; black_pixels_ is kept for observe to pass to the
  // meter.
  step.adjusted.copyTo(finished_);
  black_pixels_ = fill_.fill(finished_, motion_of(step));
  return finished_;
}

void RunExtras::observe(const FrameRecord& record) {
  const StepResult& step = *record.step;
  // Counted ahead of the report check, because tell_disagreement needs the numbers without a
  // report too.
  if (!record.written.empty()) {
    ++written_;
    if (step.disagreement_px > kDisagreementPx) ++disagreeing_;
  }
  if (options_.report_dir.empty()) return;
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
  if (row.event == FrameEvent::kRecovered) ++totals_.recoveries;
  if (record.written.empty()) return;
  ++totals_.frames_written;
  // A 640x480 frame has 307200 pixels, so 300000 covered ones leave 7200 black. With kFill the
  // count comes from fill.
  if (options_.border == Border::kBlack)
    black_pixels_ =
        static_cast<int64_t>(size.area()) - covered_count(covered_spans(motion, size, size));
  meter_.add(row.index, *record.input, record.written, black_pixels_,
             row.event == FrameEvent::kReference);
}

bool RunExtras::write_report(std::ostream& console) {
  if (options_.report_dir.empty()) return true;
  std::string error;
  if (write_motion_report(options_.report_dir, rows_, totals_, meter_, &error)) return true;
  console << "cannot write the report into " << options_.report_dir << ": " << error << std::endl;
  return false;
}

void RunExtras::tell_disagreement(std::ostream& err) const {
  if (disagreeing_ == 0) return;
  err << "tavrin-cli: " << disagreeing_ << " of " << written_
      << " written frames disagree with their own features by more than 2 px (the median "
         "feature), so their view may be off; --precise measures the motion more carefully"
      << std::endl;
}
