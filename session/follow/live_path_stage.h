// The path stage of camera --follow, as the observers see it: the live path
// is planned inside the motion stage (session/follow/follow_camera.h) as the frames
// come, and each frame's camera pose and planned view are handed here when
// it is written, so that the report shows the camera's path and the planned
// one as it does for a file. Only the frame written last is kept.
#pragma once

#include "session/stages/stages.h"

class LivePathStage : public PathStage {
 public:
  // The live path plans as it goes: nothing is left to plan from a log.
  void plan(const MotionLog&, std::ostream&) override {}
  cv::Mat view_motion(size_t index) const override;
  CropWindow crop() const override { return crop_; }
  std::optional<PathPose> pose(size_t index) const override;

  void set_crop(const CropWindow& crop) { crop_ = crop; }
  // Frame `index` is written: `camera` takes it into the first frame of its
  // shot, `view_to_frame` its planned view into it.
  void planned(size_t index, const cv::Matx23d& camera, const cv::Matx23d& view_to_frame);

 private:
  CropWindow crop_;
  std::optional<size_t> index_;
  PathPose pose_;
  cv::Mat view_motion_;
};
