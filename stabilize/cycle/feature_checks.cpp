/*
 * Marks a feature on an image and judges its jump between two positions, keeping no state.
 */
#include "stabilize/cycle/feature_checks.h"

#include <opencv2/imgproc.hpp>

void draw_feature_dot(cv::Mat& display, cv::Point2f point) {
  const cv::Point centre(cvRound(point.x), cvRound(point.y));
  cv::circle(display, centre, 3, cv::Scalar(0, 255, 0, 0), cv::FILLED, cv::LINE_8, 0);
}

bool passes_displacement_test(cv::Point2f previous, cv::Point2f current) {
  const float dx = previous.x - current.x;
  const float dy = previous.y - current.y;
  // From (50, 50) to (30, 30) fails, to (30, 31) passes; a NaN difference passes too.
  return !(static_cast<double>(dx) >= 20.0 && static_cast<double>(dy) >= 20.0);
}
