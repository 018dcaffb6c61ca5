// The marker search done the plain way, pixel by pixel with no shortcut: what
// the fast find_markers is checked against. Gives what it prints and finds.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

struct PlainMarkerScan {
  size_t sizes[4] = {0, 0, 0, 0};  // marker pixels of m1 ... m4
  std::vector<cv::Point> markers;  // the four centres, (0,0) when empty
  std::string console;             // the lines find_markers prints
};

PlainMarkerScan plain_marker_scan(const cv::Mat& image);
