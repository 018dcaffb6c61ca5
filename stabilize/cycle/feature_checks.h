// The per-feature steps of a tracking frame: the green dot on the display
// copy and the displacement test that leaves out features that jumped.
#pragma once

#include <opencv2/core.hpp>

void draw_feature_dot(cv::Mat& display, cv::Point2f point);

// Fails only when x and y both decreased by 20 pixels or more; any other
// displacement passes, however large.
bool passes_displacement_test(cv::Point2f previous, cv::Point2f current);
