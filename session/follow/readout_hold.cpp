/*
 * Puts rows back through one source of bends that the input and render stages share. prepare()
 * gives the motion stage an image whose rows are straightened in place; render() starts again from
 * the frame as read, so the straightened copy is not resampled a second time. The two
 * put_rows_back functions build the pair, from a finished log or live.
 */
#include "session/follow/readout_hold.h"

#include "session/follow/live_row_bends.h"
#include "session/follow/readout_render.h"
#include "session/stages/black_border.h"
#include "stabilize/path/rolling_shutter.h"
#include "stabilize/warp/compensation.h"

namespace {
const cv::Matx23d kIdentity(1, 0, 0, 0, 1, 0);
}  // namespace

cv::Mat RowBends::prepare(const Frame& frame) {
  const ReadoutMotion bend = bend_of(frame.index);
  if (bend.readout <= 0) return frame.pixels;
  cv::Mat prepared;
  // With the identity as motion only the rows move. The last argument extends the nearest edge, so
  // no black corners enter the measurement.
  readout_warp(frame.pixels, kIdentity, bend, prepared, true);
  return prepared;
}

ReadoutMotion FileRowBends::bend_of(long index) const {
  // The sign is tested before the cast, as a negative index would become a huge size_t.
  return index >= 0 && static_cast<size_t>(index) < bends_.size() ? bends_[index] : ReadoutMotion{};
}

cv::Mat RowBendRender::render(const Frame& frame, const StepResult& step) {
  const cv::Mat& input = frame.pixels;
  const ReadoutMotion bend = bends_->bend_of(frame.index);
  size_ = input.size();
  const bool cropped = crop_ && !crop_->empty();
  if (bend.readout <= 0 && !cropped) {
    // Nothing to put back: the run's own warp, byte for byte.
    if (!fill_) {
      black_ = BlackBorder().black_pixels(frame, step);
      return step.adjusted;
    }
    // A copy, because the fill writes into its image and the step's own must stay as it was.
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
  // The first warp counts the uncovered pixels. Only when a crop leaves some is the warp repeated
  // with the edge extended, after which none are black.
  black_ = readout_warp(input, forward, bend, adjusted_);
  if (cropped && black_ > 0) {
    readout_warp(input, forward, bend, adjusted_, true);
    black_ = 0;
  }
  if (blank_border_ && !step.motion.empty()) blank_frame_border(adjusted_);
  return adjusted_;
}

std::optional<double> RowBendRender::wobble_px(long index) const {
  // The size is that of the frame rendered last, so render() has to come first.
  return readout_wobble_px(bends_->bend_of(index), size_);
}

void put_rows_back_from_log(PassStages& stages, const RunPlan& plan, const MotionLog& log,
                            const ReadoutNote& note) {
  auto bends = std::make_shared<FileRowBends>(readout_bends(log, note.readout), note);
  stages.input = bends;
  stages.render = std::make_unique<RowBendRender>(bends, plan.kind == RunKind::kCamera, nullptr,
                                                  plan.border == Border::kFill);
}

void put_rows_back_live(PassStages& stages, const RunPlan& plan, std::ostream& console,
                        const CropWindow* crop) {
  auto bends = std::make_shared<LiveRowBends>(console, plan.rolling_shutter);
  stages.input = bends;
  stages.render =
      std::make_unique<RowBendRender>(bends, !plan.follow, crop, plan.border == Border::kFill);
}
