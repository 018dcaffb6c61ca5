// The render stage of --follow with a rolling shutter: each frame warped
// once onto its planned view and the path's crop, every row first put back
// to the pose of the frame's middle row (stabilize/warp/row_warp.h), from
// the motion the analysis pass measured around it. The crop is the path's.
#pragma once

#include <vector>

#include "session/motion_log.h"
#include "session/stages.h"
#include "stabilize/border/border_crop.h"
#include "stabilize/warp/row_warp.h"

class ReadoutRender : public RenderStage {
 public:
  ReadoutRender(const MotionLog& log, const CropWindow& crop, double readout);

  cv::Mat render(const cv::Mat& input, const StepResult& step) override;
  // The crop is covered: no border.
  int64_t black_pixels(const cv::Mat&, const StepResult&) const override { return 0; }

 private:
  const CropWindow crop_;
  std::vector<ReadoutMotion> motions_;
  std::vector<size_t> written_;  // the frames the render pass writes, in order
  size_t next_ = 0;
  cv::Mat adjusted_;
};
