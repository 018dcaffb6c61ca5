/*
 * Measures written frames as they come, on 8-bit grey copies. Each call of OutputMeter::add
 * compares the pair with the previous pair, adds to the running sums, renews the reference view
 * when asked, and then tracks the reference corners into the new output. The order of calls
 * matters, since the previous frames, the reference and its corners are all carried from one call
 * to the next.
 */
#include "report/output_meter.h"

#include <cmath>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace {

constexpr double kStillPsnr = 100.0;
constexpr int kMinPoints = 8;
const cv::Size kWindow(15, 15);
constexpr int kLevels = 3;
const double kUnknown = std::numeric_limits<double>::quiet_NaN();

// The result has pixels of its own, hence the clone of a grey image: it is kept as previous frame
// and reference, and a caller reusing its buffer must not change it. The factor 1/257 takes 65535
// to 255.
cv::Mat grey_of(const cv::Mat& image) {
  cv::Mat grey;
  if (image.channels() == 3)
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  else
    grey = image.clone();
  // A deeper source's frames (16 bits per channel) are measured on 8.
  if (grey.depth() == CV_16U) grey.convertTo(grey, CV_8U, 1.0 / 257);
  return grey;
}

// A difference of 1 in every pixel gives a mean square of 1 and about 48.1 dB. The cap also holds
// for nearly equal frames, so none scores above an identical pair. Frames of different size give
// NaN.
double pair_psnr(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size()) return kUnknown;
  const double sse = cv::norm(a, b, cv::NORM_L2SQR);
  if (sse == 0) return kStillPsnr;
  const double mse = sse / static_cast<double>(a.total());
  return std::min(kStillPsnr, 10.0 * std::log10(255.0 * 255.0 / mse));
}

}  // namespace

double OutputMeter::mean(double sum, int64_t n) {
  return n > 0 ? sum / static_cast<double>(n) : kUnknown;
}

double OutputMeter::black_border_share() const {
  return pixels_ > 0 ? static_cast<double>(black_) / static_cast<double>(pixels_) : 0.0;
}

Correction OutputMeter::add(const cv::Mat& input, const cv::Mat& output,
                            int64_t black_border_pixels, bool reference) {
  const cv::Mat in = grey_of(input), out = grey_of(output);
  if (!previous_output_.empty()) {
    const double pin = pair_psnr(previous_input_, in), pout = pair_psnr(previous_output_, out);
    // Both values must be known, so that the two means cover the same pairs and can share one
    // count.
    if (!std::isnan(pin) && !std::isnan(pout)) {
      input_psnr_sum_ += pin;
      output_psnr_sum_ += pout;
      ++pairs_;
    }
  }
  previous_input_ = in;
  previous_output_ = out;
  black_ += black_border_pixels;
  pixels_ += static_cast<int64_t>(output.total());

  // The first frame stands in until a marked one replaces it. A reference frame is also measured,
  // against itself.
  if (reference || !have_reference_) {
    have_reference_ = true;
    reference_ = out;
    // For 1920 x 1080 the margins are 288 and 162, which leaves 1344 x 756 for corners.
    const int mx = out.cols * 15 / 100, my = out.rows * 15 / 100;
    cv::Mat centre = cv::Mat::zeros(out.size(), CV_8UC1);
    centre(cv::Rect(mx, my, out.cols - 2 * mx, out.rows - 2 * my)).setTo(cv::Scalar(255));
    cv::goodFeaturesToTrack(out, reference_points_, 150, 0.01, 20, centre);
    cv::buildOpticalFlowPyramid(out, reference_pyramid_, kWindow, kLevels);
  }
  return measure_left(out);
}

Correction OutputMeter::measure_left(const cv::Mat& grey) const {
  const Correction unknown{kUnknown, kUnknown, kUnknown, kUnknown};
  if (reference_points_.size() < kMinPoints || grey.size() != reference_.size()) return unknown;
  std::vector<cv::Point2f> found;
  std::vector<uchar> status;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(reference_pyramid_, grey, reference_points_, found, status, error,
                           kWindow, kLevels);
  std::vector<cv::Point2f> from, to;
  for (size_t i = 0; i < found.size(); ++i)
    if (status[i]) {
      // From this frame to the reference, not the way it was tracked: a corner found at x = 103
      // that belongs at 100 asks for a move of -3.
      from.push_back(found[i]);
      to.push_back(reference_points_[i]);
    }
  if (from.size() < kMinPoints) return unknown;
  const cv::Mat m = cv::estimateAffinePartial2D(from, to, cv::noArray(), cv::RANSAC, 1.0);
  if (m.empty()) return unknown;
  return decompose_correction(m, grey.size());
}
