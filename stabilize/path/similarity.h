// 2x3 maps of the plane (similarities, affine maps) taken whole: lifted to
// 3x3 so that they chain by multiplication, and back.
#pragma once

#include <opencv2/core.hpp>

inline cv::Matx33d full(const cv::Matx23d& m) {
  return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1};
}

inline cv::Matx23d top_rows(const cv::Matx33d& m) {
  return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2)};
}

// The map `a` after `b`.
inline cv::Matx23d compose(const cv::Matx23d& a, const cv::Matx23d& b) {
  return top_rows(full(a) * full(b));
}
