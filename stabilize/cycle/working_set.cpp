/*
 * Sets up a run's buffers, exchanges the current and previous frame's data between cycles, and
 * makes the grey image that tracking reads.
 */
#include "stabilize/cycle/working_set.h"

#include <opencv2/imgproc.hpp>
#include <utility>

void WorkingSet::create(const cv::Mat& frame) {
  const cv::Size size = frame.size();
  adjusted.create(size, frame.type());
  if (draw_display) display.create(size, CV_8UC3);
  grey.create(size, CV_8UC1);
  prev_grey.create(size, CV_8UC1);
  // Full length from the start: the tracker writes through raw pointers into the first
  // feature_count entries.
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

void grey_for_tracking(const cv::Mat& frame, cv::Mat& grey) {
  if (frame.depth() != CV_16U) {
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    return;
  }
  cv::Mat deep;
  cv::cvtColor(frame, deep, cv::COLOR_BGR2GRAY);
  // 65535 / 257 is exactly 255, so full white stays white.
  deep.convertTo(grey, CV_8U, 1.0 / 257);
}
