/*
 * Estimates a motion from the listed feature pairs, after rounding both positions of each pair to
 * whole pixels.
 */
#include "stabilize/cycle/rigid_motion.h"

#include <opencv2/video/tracking.hpp>

namespace {

// cvRound takes halves to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
cv::Point2f rounded(cv::Point2f p) {
  return cv::Point2f(static_cast<float>(cvRound(static_cast<double>(p.x))),
                     static_cast<float>(cvRound(static_cast<double>(p.y))));
}

}  // namespace

cv::Mat estimate_rigid_motion(const cv::Point2f* reference, const cv::Point2f* current,
                              std::vector<int> indices) {
  // The estimator throws on empty lists; no pairs means no motion.
  if (indices.empty()) return cv::Mat();
  std::vector<cv::Point2f> reference_list, current_list;
  reference_list.reserve(indices.size());
  current_list.reserve(indices.size());
  // Both lists grow together, so equal places hold the same feature.
  for (int i : indices) {
    reference_list.push_back(rounded(reference[i]));
    current_list.push_back(rounded(current[i]));
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // Current comes first, so the matrix maps current onto reference; swapping them would give the
  // inverse direction.
  return cv::estimateRigidTransform(current_list, reference_list, false);
#pragma GCC diagnostic pop
}
