/*
 * Measures how far a motion leaves the listed features from their reference positions and returns
 * the median distance.
 */
#include "stabilize/cycle/feature_disagreement.h"

#include <algorithm>
#include <cmath>

#include "stabilize/precise/robust_similarity.h"

double median_feature_disagreement(const cv::Mat& motion, const std::vector<cv::Point2f>& reference,
                                   const std::vector<cv::Point2f>& current,
                                   const std::vector<int>& indices) {
  // Distances are never below zero, so -1 cannot be mistaken for one.
  if (motion.empty() || indices.empty()) return -1;
  std::vector<double> distances;
  distances.reserve(indices.size());
  for (int k : indices) {
    // An index must be valid in both arrays, which may differ in length.
    if (k < 0 || static_cast<size_t>(k) >= reference.size() ||
        static_cast<size_t>(k) >= current.size())
      continue;
    const cv::Point2f d = apply_motion(motion, current[k]) - reference[k];
    distances.push_back(std::hypot(static_cast<double>(d.x), static_cast<double>(d.y)));
  }
  if (distances.empty()) return -1;
  // With an even count this is the upper middle: of 4 distances, the third smallest, not an
  // average.
  const auto middle = distances.begin() + static_cast<long>(distances.size() / 2);
  std::nth_element(distances.begin(), middle, distances.end());
  return *middle;
}
