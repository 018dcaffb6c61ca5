/*
 * Draws white squares on black, with the chosen ones displaced from the jump frame on, and lays
 * out squares in two columns per quadrant.
 */
#include "tools/squares_clip.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

cv::Mat SquaresClip::frame(int i) const {
  cv::Mat out(size, CV_8UC3, cv::Scalar::all(0));
  for (size_t s = 0; s < squares.size(); ++s) {
    cv::Point at = squares[s];
    const bool jumped =
        i >= jump_frame && std::count(jumping.begin(), jumping.end(), static_cast<int>(s)) > 0;
    // Taken from a copy of the corner, so frames can be drawn in any order.
    if (jumped) at -= cv::Point(jump, jump);
    cv::rectangle(out, cv::Rect(at, cv::Size(side, side)), cv::Scalar::all(255), cv::FILLED);
  }
  return out;
}

SquaresClip squares_in_quadrants(cv::Size size, int per_quadrant) {
  SquaresClip clip;
  clip.size = size;
  const int w2 = size.width / 2, h2 = size.height / 2;
  const int step = 90;
  for (int q = 0; q < 4; ++q) {
    // For 640x480, quadrant 3 starts at (380, 300), and its square k = 3 sits one step right and
    // one down, at (470, 390).
    const int left = (q % 2 == 0) ? 60 : w2 + 60;
    const int top = (q / 2 == 0) ? 60 : h2 + 60;
    for (int k = 0; k < per_quadrant; ++k)
      clip.squares.emplace_back(left + (k % 2) * step, top + (k / 2) * step);
  }
  return clip;
}
