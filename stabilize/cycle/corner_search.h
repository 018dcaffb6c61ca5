// The corners cv::goodFeaturesToTrack finds with the minimum eigenvalue
// (block and gradient of 3, no mask): the same points in the same order,
// found on bands of rows. OpenCV's own search makes images of five times
// the frame's floats at once (the derivatives, their products, the
// strengths and their dilation), which a 3840x2160 frame takes fresh from
// the system on each detection; here only the strengths are of the frame's
// size, and the rest is of a band's.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

std::vector<cv::Point2f> find_corners(const cv::Mat& grey, int max_corners, double quality,
                                      double min_distance);
