/*
 * Scores one frame against another by squared error, and loads a whole video into memory as
 * separate frames.
 */
#include "tools/image_compare.h"

#include <cmath>
#include <limits>
#include <opencv2/videoio.hpp>

double psnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  // An 8-bit difference squared reaches 65025 and would saturate, so the squares are taken in
  // doubles.
  diff.convertTo(diff, CV_64F);
  diff = diff.mul(diff);
  const cv::Scalar sums = cv::sum(mask.empty() ? diff : diff.setTo(0, mask == 0));
  const double pixels = mask.empty() ? double(a.total()) : double(cv::countNonZero(mask));
  const double mse = (sums[0] + sums[1] + sums[2] + sums[3]) / (pixels * a.channels());
  if (mse == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::vector<cv::Mat> read_all_frames(const std::string& path) {
  std::vector<cv::Mat> frames;
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  // read may reuse this buffer, so each stored frame is a clone.
  cv::Mat frame;
  while (capture.read(frame) && !frame.empty()) frames.push_back(frame.clone());
  return frames;
}
