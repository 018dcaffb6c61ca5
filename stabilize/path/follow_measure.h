// The motion --follow measures between consecutive frames, the file run's
// analysis pass and the camera run alike: frame to frame (frame_motion.h),
// or, precise, each motion held to a keyframe (keyframe_motion.h); the
// corners each motion was measured from may be kept, frame by frame, for a
// rolling shutter's readout (rolling_shutter.h).
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "stabilize/path/frame_motion.h"
#include "stabilize/path/keyframe_motion.h"
#include "stabilize/path/rolling_shutter.h"

class FollowMeasure {
 public:
  // pairs (not owned): where the corners of every frame measured go; null:
  // they are not kept.
  explicit FollowMeasure(bool precise, std::vector<FramePairs>* pairs = nullptr);

  // The next frame's motion into the one before it.
  FrameMotion measure(const cv::Mat& frame);

 private:
  const bool precise_;
  std::vector<FramePairs>* const pairs_;
  InterFrameMotion motion_;
  KeyframeMotion keyed_;
};
