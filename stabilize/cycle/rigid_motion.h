// The motion estimate: the rotation, uniform scale and translation that
// carry the listed features' current positions onto their reference
// positions, as a 2x3 CV_64F matrix, or a matrix without rows when there is
// none (also when the list is empty).
#pragma once

#include <opencv2/core.hpp>
#include <vector>

cv::Mat estimate_rigid_motion(const cv::Point2f* reference, const cv::Point2f* current,
                              std::vector<int> indices);
