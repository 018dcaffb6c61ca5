// The path of --border crop: every frame keeps the reference's view, as it
// was measured, and the view is cut to the largest centred rectangle that
// every written frame covers.
#pragma once

#include "session/stages/motion_log.h"

class CropPath : public PathStage {
 public:
  // Says so when no rectangle is covered by every frame (the border then
  // stays black).
  void plan(const MotionLog& log, std::ostream& console) override;
  cv::Mat view_motion(size_t index) const override;
  CropWindow crop() const override { return crop_; }

 private:
  const MotionLog* log_ = nullptr;
  CropWindow crop_;
};
