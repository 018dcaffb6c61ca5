// The drawing the plant generators share: a dense texture of small leaves,
// and the soft mask of a crown with lobes on its rim. Each generator gives
// its own style; everything follows from the random generator passed in.
#pragma once

#include <opencv2/core.hpp>

struct LeafStyle {
  int coarse_step;                     // the ground is noise on a grid this coarse
  cv::Scalar ground_low, ground_high;  // the ground's colour range
  int area_per_leaf;                   // one leaf per this many pixels
  int longest_axis;                    // leaves' half-lengths are below this
  cv::Scalar leaf_low, leaf_high;      // the leaves' colour range
  double blur;                         // 0: none
};

// An 8-bit, 3-channel leaf texture of `size`.
cv::Mat leaf_texture(cv::Size size, const LeafStyle& style, cv::RNG& rng);

struct CrownShape {
  cv::Point2d centre, axes;  // as shares of the view's width and height
  double lobe;               // the lobes' radius, a share of the view's shorter side
  int lobes;
};

// The crown's hard mask over `size` (CV_8UC1, 255 on the crown); the view is
// the part of the scene the camera sees at rest.
cv::Mat crown_mask(cv::Size size, cv::Rect view, const CrownShape& shape, cv::RNG& rng);
// 1 on the mask, 0 off it, soft at its edge (CV_32F).
cv::Mat soft_mask(const cv::Mat& mask);
