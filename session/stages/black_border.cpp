/*
 * Passes the step's frame on as it is and counts its border from the warp's geometry, without
 * reading pixels.
 */
#include "session/stages/black_border.h"

#include "stabilize/warp/warp_coverage.h"

cv::Mat BlackBorder::render(const Frame&, const StepResult& step) { return step.adjusted; }

int64_t BlackBorder::black_pixels(const Frame& frame, const StepResult& step) const {
  const cv::Size size = frame.pixels.size();
  return static_cast<int64_t>(size.area()) -
         covered_count(covered_spans(step_motion(step), size, size));
}
