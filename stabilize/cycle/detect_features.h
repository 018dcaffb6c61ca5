// The detection step: up to kMaxFeatures corners of a grey image, refined to
// sub-pixel precision. Entries past the new count keep their old values.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

// The sub-pixel refinement looks 10 pixels around a corner and needs a frame
// of at least 2 x 10 + 5 pixels a side.
constexpr int kMinTrackedSide = 25;

void detect_features(const cv::Mat& grey, std::vector<cv::Point2f>& points, int& feature_count);

// Termination of the sub-pixel refinement and of the tracking step.
cv::TermCriteria tracking_criteria();
