// A frame of the input as it goes through a run's stages: its pixels, where
// it is in the input and when it was shot. The session reads it once and
// every stage that needs to know which frame it has asks it, rather than
// counting the frames it was given.
#pragma once

#include <opencv2/core.hpp>

struct Frame {
  cv::Mat pixels;
  long index = 0;      // 0 for the first frame read
  double time_s = -1;  // its time stamp from the first frame's; negative: not known
};
