// The motion of --follow --precise between consecutive frames: each frame's
// frame-to-frame estimate (frame_motion.h) is composed onto the pose of the
// frame before in a keyframe and checked against the keyframe's own image
// (stabilize/precise/reference_check.h). Corners on what moves disagree over
// many frames and are left out, and the poses owe nothing to the frames in
// between, so the estimate neither follows movers nor drifts; the motion into
// the frame before is the two poses composed. A new keyframe is taken at the
// first frame, at a cut, after plain frames, and when the view moved on so
// far that too few of its corners are left; a frame the check cannot hold
// keeps its frame-to-frame estimate.
#pragma once

#include <opencv2/core.hpp>

#include "stabilize/path/frame_motion.h"
#include "stabilize/precise/reference_check.h"

class KeyframeMotion {
 public:
  FrameMotion measure(const cv::Mat& frame);
  void keep_pairs(bool keep) { frame_to_frame_.keep_pairs(keep); }

 private:
  // Makes the frame the keyframe; false when it has too few corners.
  bool take_keyframe(const cv::Mat& grey);

  InterFrameMotion frame_to_frame_;
  ReferenceImage keyframe_;
  int keyframe_corners_ = 0;
  cv::Mat pose_;  // the frame before into the keyframe; empty: no keyframe
};
