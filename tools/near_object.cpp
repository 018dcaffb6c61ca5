#include "tools/near_object.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

// Skin under soft light: a warm base with broad shading and faint creases,
// blurred as a thing out of focus is.
cv::Mat make_skin(cv::Size size, cv::RNG& rng) {
  cv::Mat coarse(size.height / 24 + 2, size.width / 24 + 2, CV_8UC3);
  const cv::Scalar base(rng.uniform(95, 125), rng.uniform(130, 160), rng.uniform(190, 225));
  rng.fill(coarse, cv::RNG::UNIFORM, base - cv::Scalar::all(25), base + cv::Scalar::all(25));
  cv::Mat skin;
  cv::resize(coarse, skin, size, 0, 0, cv::INTER_CUBIC);
  for (int n = 0; n < 10; ++n) {
    const cv::Point a(rng.uniform(0, size.width), rng.uniform(0, size.height));
    const cv::Point b = a + cv::Point(rng.uniform(-size.width / 6, size.width / 6),
                                      rng.uniform(-size.height / 20, size.height / 20));
    cv::line(skin, a, b, base * 0.75, std::max(2, size.width / 120), cv::LINE_AA);
  }
  cv::GaussianBlur(skin, skin, cv::Size(0, 0), std::max(2.0, size.width / 160.0));
  return skin;
}

}  // namespace

NearObject::NearObject(cv::Size frame_size, int first, int last, uint64_t seed)
    : size_(frame_size), first_(first), last_(std::max(first, last)) {
  cv::RNG rng(seed * 7919u + 13);
  skin_ = make_skin(frame_size * 2, rng);
  tilt_deg_ = rng.uniform(-25.0, 25.0);
}

cv::Mat NearObject::cover(int i) const {
  cv::Mat alpha(size_, CV_32F, cv::Scalar(0));
  if (!in_frame(i)) return alpha;
  // 0 to 1 over the pass; in at the right, half the frame at the middle, out
  // again at the right a little higher.
  const double t = (i - first_ + 0.5) / (last_ - first_ + 1);
  const double w = size_.width, h = size_.height;
  const double reach = 0.5 * std::sin(CV_PI * t);  // share of the width covered
  const cv::Size2d axes(0.42 * w, 0.75 * h);
  const cv::Point2d centre(w * (1.0 - reach) + axes.width, h * (0.75 - 0.4 * t));
  cv::ellipse(alpha,
              cv::RotatedRect(centre, cv::Size2f(2 * axes.width, 2 * axes.height), tilt_deg_),
              cv::Scalar(1), cv::FILLED, cv::LINE_AA);
  // Out of focus and moving fast: a wide soft edge.
  cv::GaussianBlur(alpha, alpha, cv::Size(0, 0), std::max(3.0, w / 60.0));
  return alpha;
}

void NearObject::paint(int i, cv::Mat& frame) const {
  if (!in_frame(i)) return;
  const cv::Mat alpha = cover(i);
  // The skin moves with the object: its look is cut where the object is.
  const double t = (i - first_ + 0.5) / (last_ - first_ + 1);
  const cv::Point offset(static_cast<int>(size_.width * 0.5 * (1 - std::sin(CV_PI * t))),
                         static_cast<int>(size_.height * 0.4 * t));
  const cv::Mat look = skin_(cv::Rect(offset, size_));
  cv::Mat rest = 1.0f - alpha, blended;
  cv::blendLinear(look, frame, alpha, rest, blended);
  blended.copyTo(frame);
}
