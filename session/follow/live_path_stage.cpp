/*
 * Keeps the pose and view of the frame last handed to planned() and answers for that index alone.
 */
#include "session/follow/live_path_stage.h"

#include <opencv2/imgproc.hpp>

#include "stabilize/path/similarity.h"

// Any other index, or a call before the first planned(), gets the identity.
cv::Mat LivePathStage::view_motion(size_t index) const {
  return index_ == index ? view_motion_ : cv::Mat::eye(2, 3, CV_64F);
}

std::optional<PathPose> LivePathStage::pose(size_t index) const {
  if (index_ != index) return std::nullopt;
  return pose_;
}

void LivePathStage::planned(size_t index, const cv::Matx23d& camera,
                            const cv::Matx23d& view_to_frame) {
  index_ = index;
  pose_ = {camera, compose(camera, view_to_frame)};
  cv::invertAffineTransform(cv::Mat(view_to_frame), view_motion_);
}
