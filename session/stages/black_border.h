// The render stage of the border as the runs make it: the step's own
// compensated frame, black where the warp left no picture.
#pragma once

#include "session/stages/stages.h"

class BlackBorder : public RenderStage {
 public:
  cv::Mat render(const Frame& frame, const StepResult& step) override;
  int64_t black_pixels(const Frame& frame, const StepResult& step) const override;
};
