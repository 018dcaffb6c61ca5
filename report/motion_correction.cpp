/*
 * Converts a 2x3 similarity matrix into the centre shift, turn and scale it amounts to, and back
 * again; both directions must be given the same frame size.
 */
#include "report/motion_correction.h"

#include <cmath>

Correction decompose_correction(const cv::Mat& motion, cv::Size frame_size) {
  if (motion.empty()) return {};
  cv::Mat_<double> m;
  motion.convertTo(m, CV_64F);
  const double a = m(0, 0), b = m(1, 0);
  const double cx = frame_size.width / 2.0, cy = frame_size.height / 2.0;
  Correction c;
  c.dx = m(0, 0) * cx + m(0, 1) * cy + m(0, 2) - cx;
  c.dy = m(1, 0) * cx + m(1, 1) * cy + m(1, 2) - cy;
  c.angle_deg = std::atan2(b, a) * 180.0 / CV_PI;
  c.scale = std::hypot(a, b);
  return c;
}

cv::Matx23d correction_matrix(const Correction& correction, cv::Size frame_size) {
  const double t = correction.angle_deg * CV_PI / 180.0;
  const double a = correction.scale * std::cos(t), b = correction.scale * std::sin(t);
  const double cx = frame_size.width / 2.0, cy = frame_size.height / 2.0;
  // The last column cancels what the turn does to the centre: 90 degrees on a 200x100 frame
  // without shift gives tx = 150 and ty = -50.
  return {a, -b, cx + correction.dx - (a * cx - b * cy),
          b, a,  cy + correction.dy - (b * cx + a * cy)};
}
