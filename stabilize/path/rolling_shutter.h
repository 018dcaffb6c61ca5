// A rolling shutter's readout in the motion of --follow: each frame's
// motion across its own readout, from the similarities measured between
// consecutive frames. The camera is taken to move between two frames as the
// constant-speed share of their motion (a fractional power of it), so the
// rows above the middle one saw the pose between the frame before and this
// one, those below it the pose between this frame and the next.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "stabilize/warp/row_warp.h"

// --rolling-shutter: off, a readout given, or estimated from the footage.
struct RollingShutter {
  bool estimate = false;
  double readout = 0;  // a share of the frame time, 0 to 1
  bool on() const { return estimate || readout > 0; }
};

// "off", "auto" or a number from 0 to 1; false for anything else (nan, inf).
bool parse_rolling_shutter(const std::string& text, RollingShutter& choice);

// The corners one frame's motion was measured from (frame_motion.h): in it
// and in the frame before; empty where it was not measured.
struct FramePairs {
  std::vector<cv::Point2f> here, there;
};

// The motion between consecutive frames measured again with each corner put
// back to its frame's middle row (its row read at its own time), a few
// times, as the bend of each frame follows from the motions around it.
std::vector<cv::Matx23d> readout_refit(const std::vector<cv::Matx23d>& to_previous,
                                       const std::vector<bool>& measured,
                                       const std::vector<FramePairs>& pairs, int height,
                                       double readout);

// The readout that the motion of the clip tells, from how well the corners
// of consecutive frames fit one similarity once each is put back to its
// middle row: the readout that fits them best. `spread` is how far the
// estimates of the clip's four quarters lie from it (their RMS); `told` is
// false when no readout fits markedly better than another (too little
// motion), and the readout is then 0.
struct ReadoutEstimate {
  double readout = 0, spread = 0;
  bool told = false;
};
ReadoutEstimate estimate_readout(const std::vector<cv::Matx23d>& to_previous,
                                 const std::vector<bool>& measured,
                                 const std::vector<FramePairs>& pairs, int height);

// Each frame's motion across its readout from `to_previous` (frame t into
// t - 1) where `measured[t]` says it was measured from the frame before;
// a side with no measured motion takes the other side's, and a frame with
// neither is left unbent.
std::vector<ReadoutMotion> readout_motions(const std::vector<cv::Matx23d>& to_previous,
                                           const std::vector<bool>& measured, double readout);
