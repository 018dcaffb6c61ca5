/*
 * Hands every frame to the one estimator chosen at construction.
 */
#include "stabilize/path/follow_measure.h"

FollowMeasure::FollowMeasure(bool precise, std::vector<FramePairs>* pairs)
    : precise_(precise), pairs_(pairs) {
  motion_.keep_pairs(pairs_ != nullptr);
  keyed_.keep_pairs(pairs_ != nullptr);
}

FrameMotion FollowMeasure::measure(const cv::Mat& frame) {
  FrameMotion measured = precise_ ? keyed_.measure(frame) : motion_.measure(frame);
  // Cuts and untextured frames add an entry too, with empty lists, so entries stay in step with
  // frames.
  if (pairs_) pairs_->push_back({measured.here, measured.there});
  return measured;
}
