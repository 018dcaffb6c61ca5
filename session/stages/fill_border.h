// The render stage of --border fill: the step's compensated frame with its
// uncovered pixels filled from the latest earlier frame that covered them.
#pragma once

#include "session/stages/stages.h"
#include "stabilize/border/border_fill.h"

class FillBorder : public RenderStage {
 public:
  cv::Mat render(const Frame& frame, const StepResult& step) override;
  // Those no frame has covered yet, in the frame rendered last.
  int64_t black_pixels(const Frame&, const StepResult&) const override { return black_; }

 private:
  BorderFill fill_;
  cv::Mat finished_;
  int64_t black_ = 0;
};
