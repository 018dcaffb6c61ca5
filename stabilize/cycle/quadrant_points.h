// The region filter: the indices of the points that lie strictly inside one
// of the four quadrants of the image, after truncation toward zero.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

std::vector<int> select_quadrant_points(const cv::Mat& image, const cv::Point2f* points, int count);
