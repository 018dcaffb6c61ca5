/*
 * Puts a rolling shutter's rows back at both ends of a step: prepare() does it for the frame the
 * motion stage is given, and render() warps its input once, with the row bend and the step's
 * motion together. One RowBends object serves both, and its count of prepared frames ties a step
 * to its bend. The functions at the end wire the pair into the options, from a log or live.
 */
#include "session/readout_hold.h"

#include "session/black_border.h"
#include "session/live_row_bends.h"
#include "session/readout_render.h"
#include "stabilize/path/rolling_shutter.h"
#include "stabilize/warp/compensation.h"

namespace {
const cv::Matx23d kIdentity(1, 0, 0, 0, 1, 0);
}  // namespace

cv::Mat RowBends::prepare(const cv::Mat& frame) {
  // The count goes up also for a frame returned untouched, so this must be called once per frame,
  // in order, for the indices to hold.
  const ReadoutMotion bend = bend_of(prepared_++);
  if (bend.readout <= 0) return frame;
  cv::Mat prepared;
  readout_warp(frame, kIdentity, bend, prepared, true);
  return prepared;
}

ReadoutMotion FileRowBends::bend_of(long index) const {
  return index >= 0 && static_cast<size_t>(index) < bends_.size() ? bends_[index] : ReadoutMotion{};
}

namespace {

// The frame a step writes: a frame held back names its own.
long written_frame(const StepResult& step, const RowBends& bends) {
  // The frame being stepped is already counted: after the third prepare() its index is 3 - 1 = 2.
  return step.held_back ? step.written_index : bends.prepared() - 1;
}

}  // namespace

cv::Mat RowBendRender::render(const cv::Mat& input, const StepResult& step) {
  const ReadoutMotion bend = bends_->bend_of(written_frame(step, *bends_));
  size_ = input.size();
  const bool cropped = crop_ && !crop_->empty();
  if (bend.readout <= 0 && !cropped) {
    // Nothing to put back: the run's own warp, byte for byte.
    if (!fill_) {
      black_ = BlackBorder().black_pixels(input, step);
      return step.adjusted;
    }
    step.adjusted.copyTo(adjusted_);
    black_ = border_fill_.fill(adjusted_, step_motion(step));
    return adjusted_;
  }
  const cv::Matx23d forward(cropped ? crop_matrix(step_motion(step), *crop_, size_)
                                    : step_motion(step));
  if (fill_) {
    readout_warp(input, forward, bend, adjusted_, true);
    if (blank_border_ && !step.motion.empty()) blank_frame_border(adjusted_);
    black_ = border_fill_.fill(adjusted_, step_motion(step));
    return adjusted_;
  }
  black_ = readout_warp(input, forward, bend, adjusted_);
  // If the cropped view still has black pixels, the warp is done again with the flag the fill path
  // uses, and none are reported.
  if (cropped && black_ > 0) {
    readout_warp(input, forward, bend, adjusted_, true);
    black_ = 0;
  }
  if (blank_border_ && !step.motion.empty()) blank_frame_border(adjusted_);
  return adjusted_;
}

std::optional<double> RowBendRender::wobble_px(long index) const {
  return readout_wobble_px(bends_->bend_of(index), size_);
}

SessionOptions readout_hold_choices(const RunPlan& plan, const MotionLog& log,
                                    const ReadoutNote& note) {
  auto bends = std::make_shared<FileRowBends>(readout_bends(log, note.readout), note);
  SessionOptions options = session_choices(plan);
  options.input = bends;
  options.render = std::make_unique<RowBendRender>(bends, plan.kind == RunKind::kCamera, nullptr,
                                                   plan.border == Border::kFill);
  return options;
}

// The crop is passed on as a pointer and looked at for each rendered frame, with no cropping while
// it is empty, so it must outlive the render stage.
void put_rows_back_live(SessionOptions& options, const RunPlan& plan, std::ostream& console,
                        const CropWindow* crop) {
  auto bends = std::make_shared<LiveRowBends>(console, plan.rolling_shutter);
  options.input = bends;
  options.render =
      std::make_unique<RowBendRender>(bends, !plan.follow, crop, plan.border == Border::kFill);
}
