#include "stabilize/cycle/working_set.h"

#include <utility>

void WorkingSet::create(const cv::Mat& frame) {
  const cv::Size size = frame.size();
  adjusted.create(size, CV_8UC3);
  if (draw_display) display.create(size, CV_8UC3);
  grey.create(size, CV_8UC1);
  prev_grey.create(size, CV_8UC1);
  points.assign(kMaxFeatures, cv::Point2f());
  prev_points.assign(kMaxFeatures, cv::Point2f());
  status.assign(kMaxFeatures, 0);
  tracking_flags = 0;
}

void WorkingSet::swap_roles() {
  std::swap(grey, prev_grey);
  std::swap(pyramid, prev_pyramid);
  // The slot now holds the pyramid of an older frame: it must be rebuilt.
  pyramid.built = false;
  std::swap(points, prev_points);
}
