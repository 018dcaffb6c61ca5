/*
 * Hands known marks on to other corners by comparing each corner with every marked one.
 */
#include "stabilize/path/scene_corners.h"

std::vector<uchar> mark_corners(const std::vector<cv::Point2f>& corners,
                                const std::vector<cv::Point2f>& marked,
                                const std::vector<uchar>& marks, float radius) {
  std::vector<uchar> found(corners.size(), kUnknownCorner);
  for (size_t k = 0; k < corners.size(); ++k) {
    float best = radius * radius;
    for (size_t j = 0; j < marked.size(); ++j) {
      const cv::Point2f d = corners[k] - marked[j];
      const float squared = d.dot(d);
      // A nearer unknown mark never hides a known one within the radius; at equal distance the
      // later wins.
      if (marks[j] != kUnknownCorner && squared <= best) {
        best = squared;
        found[k] = marks[j];
      }
    }
  }
  return found;
}
