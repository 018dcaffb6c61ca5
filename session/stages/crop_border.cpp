/*
 * Warps each input frame into a buffer used again for the next one, so a returned frame holds only
 * until the following render().
 */
#include "session/stages/crop_border.h"

#include "session/stages/black_border.h"
#include "stabilize/warp/compensation.h"

cv::Mat CropBorder::render(const Frame& frame, const StepResult& step) {
  const cv::Mat& input = frame.pixels;
  adjusted_.create(input.size(), input.type());
  if (crop_->empty())
    compensation_warp(input, step_motion(step), adjusted_);
  else
    crop_warp(input, step_motion(step), *crop_, adjusted_);
  return adjusted_;
}

int64_t CropBorder::black_pixels(const Frame& frame, const StepResult& step) const {
  // A temporary will do, since that count keeps no state.
  return crop_->empty() ? BlackBorder().black_pixels(frame, step) : 0;
}
