// The grey frame warped by a motion only around given points of the warped
// image: all that the near check against the reference reads of it, at a
// fraction of a whole warp's cost. Bilinear, as a forward map like the
// compensation warp; every other pixel, and every pixel the frame does not
// reach, is black.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

void warp_around(const cv::Mat& grey, const cv::Mat& motion,
                 const std::vector<cv::Point2f>& centres, int radius, cv::Mat& warped);
