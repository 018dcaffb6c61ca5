/*
 * Takes up to kMaxFeatures corners, each with at least 0.05 of the strongest one's strength and 10
 * pixels apart, and refines them where they lie.
 */
#include "stabilize/cycle/detect_features.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "stabilize/cycle/corner_search.h"
#include "stabilize/cycle/working_set.h"

cv::TermCriteria tracking_criteria() {
  return cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.03f);
}

void detect_features(const cv::Mat& grey, std::vector<cv::Point2f>& points, int& feature_count) {
  const std::vector<cv::Point2f> corners = find_corners(grey, kMaxFeatures, 0.05, 10.0);
  feature_count = static_cast<int>(std::min<size_t>(corners.size(), points.size()));
  std::copy_n(corners.begin(), feature_count, points.begin());
  if (feature_count == 0) return;
  // This matrix is only a header over the points array, so the refinement writes straight into it.
  cv::Mat found(feature_count, 1, CV_32FC2, points.data());
  cv::cornerSubPix(grey, found, cv::Size(10, 10), cv::Size(-1, -1), tracking_criteria());
}
