// Finds the four blue markers of a colour frame, one per quadrant. A marker
// pixel is one whose blue byte is strictly greater than its green and its red
// byte; a marker is the truncated mean of its quadrant's marker pixels.
#pragma once

#include <opencv2/core.hpp>
#include <ostream>
#include <vector>

// The marker list of an 8-bit, 3-channel (blue, green, red) frame: always
// four points, top-left, top-right, bottom-left, bottom-right, with (0,0) for
// a quadrant without marker pixels. The outermost rows and columns and the
// centre row and column are never counted. Prints the four "m1.size" ...
// "m4.size" lines, then a "there is no marker point....." line for each empty
// quadrant, in quadrant order.
std::vector<cv::Point> find_markers(const cv::Mat& image, std::ostream& out);

// The truncated mean of a group of points; (0,0), with a console line, for an
// empty group.
cv::Point get_marker_center(std::vector<cv::Point> group, std::ostream& out);
