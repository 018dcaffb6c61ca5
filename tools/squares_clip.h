// Black frames with white squares on them, each square giving the detector
// exactly its four corners. At jump_frame the chosen squares jump up and to
// the left by `jump` pixels in x and y and stay there: their features fail
// the displacement test in that frame, and only there.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

struct SquaresClip {
  cv::Size size{640, 480};
  int side = 24;
  std::vector<cv::Point> squares;  // top-left corners
  int frames = 10;
  int jump_frame = 5;
  std::vector<int> jumping;  // indices into squares
  int jump = 25;

  cv::Mat frame(int i) const;
};

// Squares spread over the four quadrants, well apart from each other and
// from the centre row and column.
SquaresClip squares_in_quadrants(cv::Size size, int per_quadrant);
