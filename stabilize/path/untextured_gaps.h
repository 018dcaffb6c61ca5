// Frames too plain to measure (stabilize/path/frame_motion.h) take their
// neighbours' motion once the whole clip is measured: the frame with texture
// after such a run was measured across it, from the last frame before it, so
// that motion is shared evenly among the run and that frame. The camera then
// moves through the plain frames at the pace of its neighbours, and the path
// does not jerk there. A run with no measured frame after it (the end of the
// clip, or a cut) keeps the motion it carried.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "stabilize/path/frame_motion.h"

// to_previous[t] maps frame t into frame t - 1; kinds[t] is how it was found.
void share_motion_across_untextured(std::vector<cv::Matx23d>& to_previous,
                                    const std::vector<MotionKind>& kinds);

// The similarity whose n-th power is `m` (n >= 1): the same scale, turn and
// shift, each taken an n-th of the way, so that n steps of it make `m`.
cv::Matx23d similarity_root(const cv::Matx23d& m, int n);
