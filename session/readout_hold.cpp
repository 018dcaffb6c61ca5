#include "session/readout_hold.h"

#include "session/black_border.h"
#include "session/readout_render.h"
#include "stabilize/path/rolling_shutter.h"
#include "stabilize/warp/compensation.h"

namespace {
const cv::Matx23d kIdentity(1, 0, 0, 0, 1, 0);
}  // namespace

cv::Mat RowBends::prepare(const cv::Mat& frame) {
  bend_ = next_bend(frame);
  if (bend_.readout <= 0) return frame;
  cv::Mat prepared;
  readout_warp(frame, kIdentity, bend_, prepared, true);
  return prepared;
}

ReadoutMotion FileRowBends::next_bend(const cv::Mat&) {
  return next_ < bends_.size() ? bends_[next_++] : ReadoutMotion{};
}

cv::Mat ReadoutHoldRender::render(const cv::Mat& input, const StepResult& step) {
  const ReadoutMotion& bend = bends_->last_bend();
  size_ = input.size();
  if (bend.readout <= 0) {
    // Nothing to put back: the run's own warp, byte for byte.
    black_ = BlackBorder().black_pixels(input, step);
    return step.adjusted;
  }
  black_ = readout_warp(input, cv::Matx23d(step_motion(step)), bend, adjusted_);
  if (blank_border_ && !step.motion.empty()) blank_frame_border(adjusted_);
  return adjusted_;
}

std::optional<double> ReadoutHoldRender::wobble_px(long) const {
  // The report asks for the frame rendered last.
  return readout_wobble_px(bends_->last_bend(), size_);
}

SessionOptions readout_hold_choices(const RunPlan& plan, const MotionLog& log,
                                    const ReadoutNote& note) {
  std::vector<cv::Matx23d> to_previous;
  for (const TrackedFrame& frame : log.frames()) to_previous.push_back(cv::Matx23d(frame.motion));
  auto bends = std::make_shared<FileRowBends>(
      readout_motions(to_previous, measured_from_frame_before(log), note.readout), note);
  SessionOptions options = session_choices(plan);
  options.input = bends;
  options.render = std::make_unique<ReadoutHoldRender>(bends, plan.kind == RunKind::kCamera);
  return options;
}
