// What the motion report measures on the frames themselves, fed one written
// frame at a time together with the frame as read:
//
// - the inter-frame transformation fidelity of input and of output: the mean
//   PSNR of consecutive frames, on their grey (luma) images over the whole
//   frame; a pair of identical frames counts as 100 dB, so one still pair
//   does not make the mean infinite;
// - the share of black border pixels in the output, from the counts the
//   border step reports (pixels no frame has filled);
// - what is left of the shake: the correction that would still carry each
//   output frame onto the reference view. Corners are found once in the
//   central part of the reference output (15% in from each side, clear of
//   any border) and tracked from it into every later output with pyramidal
//   Lucas-Kanade; a RANSAC similarity of the tracked points gives the
//   correction still needed, 0 for a perfectly held view. Unknown (NaN) for
//   frames before the reference and where fewer than 8 points are held.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "report/motion_correction.h"

class OutputMeter {
 public:
  // `reference` marks the output frame the run holds its view to (at the
  // run's reference step and after each new reference); without one, the
  // first frame fed is the reference. Gives what is left of the shake in
  // the output frame (NaN when not measured).
  Correction add(const cv::Mat& input, const cv::Mat& output, int64_t black_border_pixels,
                 bool reference = false);

  // Mean PSNR of consecutive frames in dB; NaN with fewer than two frames.
  double input_fidelity_db() const { return mean(input_psnr_sum_, pairs_); }
  double output_fidelity_db() const { return mean(output_psnr_sum_, pairs_); }
  // Black border pixels over all output pixels; 0 with no frame.
  double black_border_share() const;

 private:
  static double mean(double sum, int64_t n);
  Correction measure_left(const cv::Mat& grey) const;

  cv::Mat previous_input_, previous_output_;  // grey
  double input_psnr_sum_ = 0, output_psnr_sum_ = 0;
  int64_t pairs_ = 0, black_ = 0, pixels_ = 0;
  bool have_reference_ = false;
  cv::Mat reference_;
  std::vector<cv::Mat> reference_pyramid_;
  std::vector<cv::Point2f> reference_points_;
};
