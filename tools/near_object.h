// Something close before the lens that passes through the picture on its
// own, as a hand does: large, blurred, skin-toned and fast. It comes in from
// the right, covers up to half the frame at the middle of its pass and goes
// out again, over a few frames; it moves in frame coordinates, whatever the
// camera does. Everything follows from the frame size and the seed.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

class NearObject {
 public:
  // In the picture from frame `first` to frame `last`, both included.
  NearObject(cv::Size frame_size, int first, int last, uint64_t seed);

  bool in_frame(int i) const { return i >= first_ && i <= last_; }
  // Where it is in frame i: 1 inside, 0 outside, soft at the edge (CV_32F).
  cv::Mat cover(int i) const;
  // Paints it over frame i (8-bit, 3 channels).
  void paint(int i, cv::Mat& frame) const;

 private:
  cv::Size size_;
  int first_, last_;
  cv::Mat skin_;  // its look, twice the frame's size, centred on it
  double tilt_deg_;
};
