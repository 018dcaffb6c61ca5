/*
 * Works backwards from the output: for each row the scene-to-frame map at that row's time is
 * inverted, every pixel notes where it samples the scene, and one remap then fetches them all.
 */
#include "tools/rolling_shutter_frame.h"

#include <opencv2/imgproc.hpp>

double row_time(int frame, int row, int height, double readout) {
  // A single row counts as the middle one. With height 5 and readout 0.8, rows 0 and 4 of frame 3
  // fall at 2.6 and 3.4.
  const double share = height > 1 ? double(row) / (height - 1) : 0.5;
  return frame + readout * (share - 0.5);
}

cv::Mat rolling_shutter_frame(const cv::Mat& scene, cv::Size size, double readout, int frame,
                              const std::function<cv::Matx23d(double)>& scene_to_frame_at) {
  cv::Mat map_x(size, CV_32FC1), map_y(size, CV_32FC1);
  for (int y = 0; y < size.height; ++y) {
    cv::Mat m;
    cv::invertAffineTransform(cv::Mat(scene_to_frame_at(row_time(frame, y, size.height, readout))),
                              m);
    const cv::Matx23d back(m);
    float* mx = map_x.ptr<float>(y);
    float* my = map_y.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      mx[x] = static_cast<float>(back(0, 0) * x + back(0, 1) * y + back(0, 2));
      my[x] = static_cast<float>(back(1, 0) * x + back(1, 1) * y + back(1, 2));
    }
  }
  cv::Mat out;
  cv::remap(scene, out, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_REFLECT);
  return out;
}
