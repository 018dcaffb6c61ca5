// The robust similarity of the precise tracker: rotation, uniform scale and
// translation fitted to point pairs without rounding them, by RANSAC with a
// residual threshold and a refinement on the inliers; and the small affine
// helpers the tracker composes its estimates with.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

struct SimilarityFit {
  cv::Mat motion;              // 2x3 CV_64F carrying `from` onto `to`; empty: none
  std::vector<uchar> inliers;  // one per pair
  int inlier_count = 0;
  double inlier_rms_px = 0;  // of the inliers' residuals
};

// Needs two pairs at least; the same pairs always give the same fit.
SimilarityFit fit_similarity(const std::vector<cv::Point2f>& from,
                             const std::vector<cv::Point2f>& to, double threshold_px);

// The scene's fit among the motions present, from the largest consensus
// (`largest`, a fit_similarity of these pairs with this threshold): the
// next consensus, of the pairs left, is taken instead where it holds at
// least `min_inliers` and a good share of the largest one's, it puts the
// points `apart_px` or more from where the largest puts them (on average),
// and its points (`to`) cover far more of the picture (`wider_cover` times
// the area). A subject in close-up
// or a hand before the lens may hold more corners, but only where it covers
// the view; the scene shows around it. Patches of leaves that sway apart by
// less are no subject. *set_aside, when given, marks the pairs of the
// larger motion so left aside (none when the largest is kept).
SimilarityFit scene_similarity(const std::vector<cv::Point2f>& from,
                               const std::vector<cv::Point2f>& to, SimilarityFit largest,
                               double threshold_px, int min_inliers, double apart_px,
                               std::vector<uchar>* set_aside = nullptr, double wider_cover = 2.0);

// The fit refined by weighted least squares, each pair weighted by how near
// it lies (1 / (1 + (r / scale)^2), over a few rounds): pairs that agree
// only loosely (leaves that sway a little) pull it little. Pairs farther
// off than `limit_px` from the fit take no part.
cv::Mat refine_similarity(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to,
                          const cv::Mat& motion, double scale_px, double limit_px);
// What is known of a fit's rotation and scale before its pairs are seen:
// its (a, b) = scale x (cos, sin) of the angle, and how much that counts,
// as a sum over pairs of weight x squared distance from their centre (px^2)
// would. Pairs spread over the frame outweigh it by far; a small cluster,
// whose rotation a tenth of a pixel of noise turns by tenths of a degree,
// does not.
struct ShapePrior {
  cv::Vec2d rotation_scale{1, 0};
  double weight_px2 = 0;  // 0: nothing known
};

// The same with a weight of each pair's own beside it (one per pair, from 0
// to 1), which multiplies the weight its residual gives it, and a prior on
// the fit's rotation and scale.
cv::Mat refine_similarity(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to,
                          const cv::Mat& motion, double scale_px, double limit_px,
                          const std::vector<float>& weights, const ShapePrior& prior = {});

cv::Point2f apply_motion(const cv::Mat& motion, cv::Point2f p);
// a after b, for 2x3 affine maps.
cv::Mat compose_motions(const cv::Mat& a, const cv::Mat& b);
cv::Mat invert_motion(const cv::Mat& motion);
