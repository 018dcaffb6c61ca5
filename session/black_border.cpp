/*
 * Hands on the step's compensated frame and counts its border from the warp's geometry, the
 * frame's area less the covered spans, so dark pixels of the picture itself are not counted.
 */
#include "session/black_border.h"

#include "stabilize/warp/warp_coverage.h"

cv::Mat BlackBorder::render(const cv::Mat&, const StepResult& step) { return step.adjusted; }

int64_t BlackBorder::black_pixels(const cv::Mat& input, const StepResult& step) const {
  const cv::Size size = input.size();
  return static_cast<int64_t>(size.area()) -
         covered_count(covered_spans(step_motion(step), size, size));
}
