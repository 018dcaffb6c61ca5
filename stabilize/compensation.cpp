#include "stabilize/compensation.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "stabilize/bilinear_warp.h"

void compensation_warp(const cv::Mat& frame, const cv::Mat& motion, cv::Mat& adjusted) {
  if (warp_bgr_bilinear(frame, motion, adjusted)) return;  // the same bytes, sooner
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
