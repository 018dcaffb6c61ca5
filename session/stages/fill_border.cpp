/*
 * Fills a copy, so that the step's own frame stays unfilled.
 */
#include "session/stages/fill_border.h"

cv::Mat FillBorder::render(const Frame&, const StepResult& step) {
  step.adjusted.copyTo(finished_);
  black_ = fill_.fill(finished_, step_motion(step));
  return finished_;
}
