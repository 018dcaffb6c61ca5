/*
 * Draws the leaf texture and the masks from which plants are composed. The texture is random
 * ellipses over smoothed colour noise; the crown starts as a hard-edged shape, which soft_mask
 * turns into blending weights. Both drawing functions advance the caller's generator, so the order
 * of calls and of draws decides the picture.
 */
#include "tools/leaf_canopy.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

cv::Mat leaf_texture(cv::Size size, const LeafStyle& style, cv::RNG& rng) {
  cv::Mat coarse(size.height / style.coarse_step + 2, size.width / style.coarse_step + 2, CV_8UC3);
  rng.fill(coarse, cv::RNG::UNIFORM, style.ground_low, style.ground_high);
  cv::Mat leaves;
  cv::resize(coarse, leaves, size, 0, 0, cv::INTER_CUBIC);
  const int count = size.area() / style.area_per_leaf;
  for (int n = 0; n < count; ++n) {
    const cv::Point at(rng.uniform(0, size.width), rng.uniform(0, size.height));
    // The upper bound of an integer draw is excluded: a longest_axis of 8 gives half-lengths of 2
    // to 7, and the other half-axis is 1 to 3.
    const cv::Size axes(rng.uniform(2, style.longest_axis), rng.uniform(1, 4));
    const cv::Scalar& low = style.leaf_low;
    const cv::Scalar& high = style.leaf_high;
    const cv::Scalar colour(rng.uniform(int(low[0]), int(high[0])),
                            rng.uniform(int(low[1]), int(high[1])),
                            rng.uniform(int(low[2]), int(high[2])));
    cv::ellipse(leaves, at, axes, rng.uniform(0.0, 180.0), 0, 360, colour, cv::FILLED, cv::LINE_AA);
  }
  if (style.blur > 0) cv::GaussianBlur(leaves, leaves, cv::Size(0, 0), style.blur);
  return leaves;
}

cv::Mat crown_mask(cv::Size size, cv::Rect view, const CrownShape& shape, cv::RNG& rng) {
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  const cv::Point2d centre(view.x + shape.centre.x * view.width,
                           view.y + shape.centre.y * view.height);
  const cv::Size2d axes(shape.axes.x * view.width, shape.axes.y * view.height);
  cv::ellipse(mask, cv::Point(centre), cv::Size(axes), 0, 0, 360, cv::Scalar(255), cv::FILLED);
  const double lobe = shape.lobe * std::min(view.width, view.height);
  for (int n = 0; n < shape.lobes; ++n) {
    // Each lobe moves on by at most 0.6 of its share of the turn, so lobes keep their order: 9
    // lobes stand 40 degrees apart, each moved by up to 24.
    const double t = 2 * CV_PI * (n + rng.uniform(0.0, 0.6)) / shape.lobes;
    const cv::Point at(static_cast<int>(centre.x + axes.width * std::cos(t)),
                       static_cast<int>(centre.y + axes.height * std::sin(t)));
    cv::circle(mask, at, static_cast<int>(lobe * rng.uniform(0.7, 1.2)), cv::Scalar(255),
               cv::FILLED);
  }
  return mask;
}

cv::Mat soft_mask(const cv::Mat& mask) {
  cv::Mat soft;
  mask.convertTo(soft, CV_32F, 1.0 / 255);
  cv::GaussianBlur(soft, soft, cv::Size(0, 0), 3.0);
  return soft;
}
