/*
 * Turns each frame record into a report row and, if the frame was written, hands its pixels to the
 * report for measuring. Disagreement is counted first, so that it works without a report too.
 * keep_written() then cuts the counts down when the file holds fewer frames than were handed to
 * it.
 */
#include "session/stages/report_observer.h"

#include <algorithm>

namespace {

// A median feature this far off means the view is off too.
constexpr double kDisagreementPx = 2.0;

}  // namespace

ReportObserver::ReportObserver(const std::string& report_dir) {
  if (!report_dir.empty()) report_ = std::make_unique<RunReport>(report_dir);
}

void ReportObserver::observe(const FrameRecord& record) {
  const StepResult& step = *record.step;
  if (!record.written.empty()) {
    ++written_;
    // The default of -1 never counts, nor does exactly 2 px.
    if (step.disagreement_px > kDisagreementPx) ++disagreeing_;
  }
  if (!report_) return;
  const Frame& frame = *record.frame;
  const cv::Size size = frame.pixels.size();
  const cv::Mat motion = step_motion(step);
  MotionRow row;
  row.index = static_cast<int>(frame.index);
  row.time_s = frame.time_s;
  row.correction = decompose_correction(motion, size);
  row.features_tracked = step.features_tracked;
  row.features_used = step.features_used;
  row.event = recorded_event(step);
  if (const std::optional<PathPose> pose =
          record.path ? record.path->pose(frame.index) : std::nullopt) {
    row.path = PathPoint{decompose_correction(cv::Mat(pose->measured), size),
                         decompose_correction(cv::Mat(pose->planned), size)};
    report_->set_crop_ratio(record.path->crop().scale);
  }
  // A negative spread is passed on as no value.
  if (const std::optional<ReadoutNote> note =
          record.render ? record.render->readout_note() : std::nullopt)
    report_->set_readout(note->readout, note->estimated,
                         note->spread >= 0 ? std::optional<double>(note->spread) : std::nullopt);
  if (record.render) row.wobble_px = record.render->wobble_px(frame.index);
  report_->add(row);
  // A frame that was stepped but not written still has its row.
  if (record.written.empty()) return;
  // Some render stages answer for the frame they rendered last, whatever they are passed, so this
  // has to be asked before the next render.
  const int64_t black_pixels = record.render->black_pixels(frame, step);
  report_->add_written(frame.pixels, record.written, black_pixels,
                       row.event == FrameEvent::kReference);
}

void ReportObserver::keep_written(long kept) {
  if (report_) report_->keep_written(kept);
  // This can only lower the count: with 100 written, a kept of 80 gives 80 and one of 120 leaves
  // 100.
  written_ = std::min<int64_t>(written_, kept);
}

void ReportObserver::tell_disagreement(std::ostream& out) const {
  if (disagreeing_ == 0) return;
  out << disagreeing_ << " of " << written_
      << " written frames disagree with their own features by more than 2 px (the median "
         "feature), so their view may be off; --precise measures the motion more carefully"
      << std::endl;
}
