/*
 * Bisects over whole pixel widths for the widest centred crop, testing each candidate against the
 * motions of the whole run. The test builds its matrix with crop_matrix, as crop_warp does, so the
 * coverage found holds for the frames written. An empty CropWindow means there is no crop, and it
 * has to be caught before crop_matrix or crop_warp is called.
 */
#include "stabilize/border/border_crop.h"

#include <cmath>

#include "stabilize/warp/compensation.h"
#include "stabilize/warp/warp_coverage.h"

CropWindow crop_of_width(int width, cv::Size frame_size) {
  CropWindow crop;
  if (width <= 0 || frame_size.width <= 0) return crop;
  crop.width = width;
  crop.scale = static_cast<double>(width) / frame_size.width;
  const double w = width, h = crop.scale * frame_size.height;
  crop.rect = cv::Rect2d((frame_size.width - w) / 2, (frame_size.height - h) / 2, w, h);
  return crop;
}

CropWindow crop_of_scale(double scale, cv::Size frame_size) {
  // Gives the rounded width, or an empty crop when that is 0; scale and rect are then set again
  // unrounded. For 0.7503 of 1000 columns, width is 750 but rect is 750.3 wide.
  CropWindow crop =
      crop_of_width(static_cast<int>(std::lround(scale * frame_size.width)), frame_size);
  if (crop.empty()) return crop;
  crop.scale = scale;
  const double w = scale * frame_size.width, h = scale * frame_size.height;
  crop.rect = cv::Rect2d((frame_size.width - w) / 2, (frame_size.height - h) / 2, w, h);
  return crop;
}

cv::Mat crop_matrix(const cv::Mat& motion, const CropWindow& crop, cv::Size frame_size) {
  CV_Assert(!crop.empty());
  // Output from stabilized: u = c + (p - c) / s.
  const double s = crop.scale;
  const double cx = (frame_size.width - 1) / 2.0, cy = (frame_size.height - 1) / 2.0;
  // With 9 columns and a crop 3 wide, s = 1/3 and cx = 4, so u = 3p - 8: column 4 stays put and
  // column 3 lands on 1.
  const cv::Matx33d zoom(1 / s, 0, cx - cx / s, 0, 1 / s, cy - cy / s, 0, 0, 1);
  cv::Mat_<double> m;
  motion.convertTo(m, CV_64F);
  const cv::Matx33d forward(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1);
  const cv::Matx33d composed = zoom * forward;
  return (cv::Mat_<double>(2, 3) << composed(0, 0), composed(0, 1), composed(0, 2), composed(1, 0),
          composed(1, 1), composed(1, 2));
}

namespace {

bool every_frame_covers(const std::vector<cv::Mat>& motions, int width, cv::Size frame_size) {
  const CropWindow crop = crop_of_width(width, frame_size);
  for (const cv::Mat& motion : motions)
    if (!covers_whole(crop_matrix(motion, crop, frame_size), frame_size, frame_size)) return false;
  return true;
}

}  // namespace

CropWindow largest_common_crop(const std::vector<cv::Mat>& motions, cv::Size frame_size) {
  if (motions.empty() || frame_size.width < 1 || frame_size.height < 1) return {};
  if (every_frame_covers(motions, frame_size.width, frame_size))
    return crop_of_width(frame_size.width, frame_size);
  // The loop below needs lo covered and hi not, so both ends are tested first; it stops when they
  // are adjacent.
  if (!every_frame_covers(motions, 1, frame_size)) return {};
  // Covered at lo, not at hi: a narrower crop samples the frames closer to
  // the centre, which they all cover.
  int lo = 1, hi = frame_size.width;
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (every_frame_covers(motions, mid, frame_size))
      lo = mid;
    else
      hi = mid;
  }
  return crop_of_width(lo, frame_size);
}

void crop_warp(const cv::Mat& frame, const cv::Mat& motion, const CropWindow& crop,
               cv::Mat& output) {
  output.create(frame.size(), frame.type());
  // An empty crop fails the assertion in crop_matrix here.
  compensation_warp(frame, crop_matrix(motion, crop, frame.size()), output);
}
