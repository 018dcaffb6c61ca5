// The correction of one frame as the motion report shows it, read from the
// run's 2x3 similarity matrix [a -b tx; b a ty] (frame as read to the
// reference view).
//
// scale = hypot(a, b) and angle = atan2(b, a) in degrees (positive turns
// x towards y, so clockwise on the screen). dx and dy are how far the
// correction moves the frame centre (W / 2, H / 2): M (c) - c. That is tx
// and ty for a pure shift; tx and ty themselves would mix in the turn about
// the top-left corner (a turn of 1 degree moves the centre of a 1920x1080
// frame by 19 px with tx and ty of 0).
#pragma once

#include <opencv2/core.hpp>

struct Correction {
  double dx = 0, dy = 0, angle_deg = 0, scale = 1;
};

// The identity for an empty matrix (a frame written unwarped).
Correction decompose_correction(const cv::Mat& motion, cv::Size frame_size);
// The matrix back from its correction: the turn and scale about the top-left
// corner, then the shift that moves the centre by (dx, dy).
cv::Matx23d correction_matrix(const Correction& correction, cv::Size frame_size);
