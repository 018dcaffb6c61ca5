// The fill border: pixels the compensation warp leaves uncovered take the
// value they had in the latest earlier output frame that covered them.
//
// All output frames are in the reference view, so for a held view this
// rebuilds the scene around the frame without blur. The fill keeps a canvas
// of the reference view: each frame's covered pixels (warp_coverage.h: the
// rim where the warp blends with black counts as uncovered) are written into
// it, and each uncovered pixel that some earlier frame covered is taken from
// it. A pixel no frame has covered yet keeps what the warp gave it: black,
// or on the rim the blend of the frame's edge with black.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "stabilize/warp/warp_coverage.h"

class BorderFill {
 public:
  // `output` is a frame as the compensation warp made it (CV_8UC3, or CV_16UC3 for a deeper source)
  // from a source of the same size with the forward 2x3 `motion`; pass the identity for a frame
  // written unwarped. Fills it in place and returns the number of pixels no frame has covered yet.
  int64_t fill(cv::Mat& output, const cv::Mat& motion);

  // The same with the coverage given: one span of covered columns per row,
  // or a CV_8UC1 mask of output's size, nonzero where covered.
  int64_t fill(cv::Mat& output, const std::vector<RowSpan>& covered);
  int64_t fill_masked(cv::Mat& output, const cv::Mat& covered);

  // Forgets every earlier frame. A frame of another size than the last one
  // does the same.
  void reset();

 private:
  void match(const cv::Mat& output);

  cv::Mat canvas_;  // the output's type: the latest covered value of each pixel
  cv::Mat seen_;    // CV_8UC1: 1 where some frame has covered the pixel
};
