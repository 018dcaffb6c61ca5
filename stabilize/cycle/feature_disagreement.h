// How well a frame's estimate fits the features it was made from: the
// distance, for the median feature, between where the motion carries its
// current position and its reference position. A default run that writes
// frames whose median feature is off by pixels holds a wrong view there;
// tavrin-cli counts them and says so at the end.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

// Negative when there is no motion or no feature.
double median_feature_disagreement(const cv::Mat& motion, const std::vector<cv::Point2f>& reference,
                                   const std::vector<cv::Point2f>& current,
                                   const std::vector<int>& indices);
