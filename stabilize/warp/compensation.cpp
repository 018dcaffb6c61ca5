#include "stabilize/warp/compensation.h"

#include <algorithm>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <string>

#include "stabilize/warp/bilinear_warp.h"

namespace {

// TAVRIN_PLAIN_WARP=1 keeps every warp on cv::warpAffine, so that the runs
// can be checked on both paths.
bool plain_warp_forced() {
  static const bool forced = [] {
    const char* value = std::getenv("TAVRIN_PLAIN_WARP");
    return value && *value && std::string(value) != "0";
  }();
  return forced;
}

}  // namespace

void compensation_warp(const cv::Mat& frame, const cv::Mat& motion, cv::Mat& adjusted) {
  // The same bytes, sooner.
  if (!plain_warp_forced() && warp_bgr_bilinear(frame, motion, adjusted)) return;
  cv::warpAffine(frame, adjusted, motion, adjusted.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar::all(0));
}

namespace {

// Blackens rows [top, bottom] x columns [left, right], both ends included,
// after clamping to rows and columns 1 and above inside the image.
void blank(cv::Mat& image, int top, int bottom, int left, int right) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, image.rows - 1);
  right = std::min(right, image.cols - 1);
  if (top > bottom || left > right) return;
  image(cv::Range(top, bottom + 1), cv::Range(left, right + 1)).setTo(cv::Scalar::all(0));
}

}  // namespace

void blank_frame_border(cv::Mat& image) {
  constexpr int kBand = 49;
  const int w = image.cols, h = image.rows;
  blank(image, 1, kBand, 1, w - 1);
  blank(image, h - kBand, h - 1, 1, w - 1);
  blank(image, 1, h - 1, 1, kBand);
  blank(image, 1, h - 1, w - kBand, w - 1);
}
