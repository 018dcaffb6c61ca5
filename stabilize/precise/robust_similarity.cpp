/*
 * Fits rotation, uniform scale and shift to point pairs in stages. A RANSAC fit finds the largest
 * consensus, a second fit on the pairs it left over may replace it, and reweighted least squares
 * sharpens a given motion. Pairs are matched by index throughout, so from[i], to[i], the inlier
 * flags and the weights must stay in step. Motions travel as 2x3 matrices of doubles; an empty one
 * means no fit and has to be checked before a point is put through it.
 */
#include "stabilize/precise/robust_similarity.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

SimilarityFit fit_similarity(const std::vector<cv::Point2f>& from,
                             const std::vector<cv::Point2f>& to, double threshold_px) {
  SimilarityFit fit;
  // Sized before the early returns, so callers can index the flags by pair even when no motion
  // comes back.
  fit.inliers.assign(from.size(), 0);
  if (from.size() < 2 || from.size() != to.size()) return fit;
  // RANSAC's own generator starts from the same seed on every call, so a
  // run gives the same estimates every time.
  cv::Mat inliers;
  fit.motion =
      cv::estimateAffinePartial2D(from, to, inliers, cv::RANSAC, threshold_px, 2000, 0.995, 10);
  if (fit.motion.empty()) return fit;
  double sum = 0;
  for (size_t i = 0; i < from.size(); ++i) {
    const cv::Point2f d = apply_motion(fit.motion, from[i]) - to[i];
    const double r2 = static_cast<double>(d.dot(d));
    // The refinement moved the fit: the inliers are those of the final one.
    if (r2 > threshold_px * threshold_px) continue;
    fit.inliers[i] = 1;
    ++fit.inlier_count;
    sum += r2;
  }
  if (fit.inlier_count > 0) fit.inlier_rms_px = std::sqrt(sum / fit.inlier_count);
  return fit;
}

namespace {

// A second motion is weighed only while it holds this share of the largest
// one's pairs.
constexpr double kSecondMotionShare = 0.2;

// The area the chosen points cover: that of the ellipse of their second
// moments (up to a constant factor).
double covered_area(const std::vector<cv::Point2f>& points, const std::vector<uchar>& chosen) {
  double n = 0, sx = 0, sy = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    if (!chosen[k]) continue;
    n += 1;
    sx += points[k].x;
    sy += points[k].y;
  }
  if (n < 3) return 0;
  const double mx = sx / n, my = sy / n;
  double xx = 0, yy = 0, xy = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    if (!chosen[k]) continue;
    const double dx = points[k].x - mx, dy = points[k].y - my;
    xx += dx * dx;
    yy += dy * dy;
    xy += dx * dy;
  }
  // The square root of the determinant of the points' covariance, so it grows as an area and not
  // with the number of points: corners at (+-1, +-1) give sqrt(4 * 4) / 4 = 1, at (+-2, +-2)
  // sqrt(16 * 16) / 4 = 4. Rounding can push the determinant of points in a line just below zero,
  // hence the max.
  return std::sqrt(std::max(0.0, xx * yy - xy * xy)) / n;
}

// The mean distance between where two motions put the points.
double mean_distance(const cv::Mat& a, const cv::Mat& b, const std::vector<cv::Point2f>& points) {
  double sum = 0;
  for (const cv::Point2f& p : points) {
    const cv::Point2f d = apply_motion(a, p) - apply_motion(b, p);
    sum += std::hypot(d.x, d.y);
  }
  return points.empty() ? 0 : sum / points.size();
}

}  // namespace

SimilarityFit scene_similarity(const std::vector<cv::Point2f>& from,
                               const std::vector<cv::Point2f>& to, SimilarityFit largest,
                               double threshold_px, int min_inliers, double apart_px,
                               std::vector<uchar>* set_aside, double wider_cover) {
  if (set_aside) set_aside->assign(from.size(), 0);
  if (largest.motion.empty()) return largest;
  std::vector<cv::Point2f> rest_from, rest_to;
  std::vector<size_t> rest_of;
  for (size_t k = 0; k < from.size(); ++k) {
    if (largest.inliers[k]) continue;
    rest_from.push_back(from[k]);
    rest_to.push_back(to[k]);
    rest_of.push_back(k);
  }
  // With min_inliers 12, a largest motion of 100 pairs asks 20 of the second, one of 40 pairs
  // still asks 12.
  const double least = std::max<double>(min_inliers, kSecondMotionShare * largest.inlier_count);
  if (rest_from.size() < least) return largest;
  SimilarityFit second = fit_similarity(rest_from, rest_to, threshold_px);
  if (second.motion.empty() || second.inlier_count < least ||
      mean_distance(second.motion, largest.motion, from) < apart_px)
    return largest;
  std::vector<uchar> chosen(from.size(), 0);
  // The second fit's flags count along the leftover pairs; rest_of carries them back to the full
  // list, which covered_area and the caller index.
  for (size_t k = 0; k < rest_of.size(); ++k) chosen[rest_of[k]] = second.inliers[k];
  if (covered_area(to, chosen) < wider_cover * covered_area(to, largest.inliers)) return largest;
  second.inliers = std::move(chosen);
  if (set_aside) *set_aside = largest.inliers;
  return second;
}

cv::Mat refine_similarity(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to,
                          const cv::Mat& motion, double scale_px, double limit_px) {
  return refine_similarity(from, to, motion, scale_px, limit_px,
                           std::vector<float>(from.size(), 1.0f));
}

cv::Mat refine_similarity(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to,
                          const cv::Mat& motion, double scale_px, double limit_px,
                          const std::vector<float>& weights, const ShapePrior& prior) {
  constexpr int kRounds = 5;
  // A copy, so that a result returned before any round succeeds does not share its data with the
  // caller's matrix.
  cv::Mat fit = motion.clone();
  for (int round = 0; round < kRounds; ++round) {
    // Normal equations of (a, b, tx, ty) in u = a x - b y + tx, v = b x + a y + ty.
    cv::Matx44d normal = cv::Matx44d::zeros();
    cv::Vec4d right(0, 0, 0, 0);
    int used = 0;
    for (size_t i = 0; i < from.size(); ++i) {
      // Residuals are taken afresh from the latest fit, so a pair can come inside the limit or
      // drop out of it between rounds.
      const cv::Point2f d = apply_motion(fit, from[i]) - to[i];
      const double r2 = static_cast<double>(d.dot(d));
      if (r2 > limit_px * limit_px) continue;
      // With scale_px 0.15, a residual of 0.15 halves the pair's weight and one of 0.30 leaves a
      // fifth.
      const double w = weights[i] / (1 + r2 / (scale_px * scale_px));
      if (w <= 0) continue;
      const double x = from[i].x, y = from[i].y, u = to[i].x, v = to[i].y;
      const cv::Vec4d row_u(x, -y, 1, 0), row_v(y, x, 0, 1);
      normal += w * (row_u * row_u.t() + row_v * row_v.t());
      right += w * (u * row_u + v * row_v);
      ++used;
    }
    for (int i = 0; i < 2; ++i) {
      // The prior acts as extra observations of a and b alone; the translation stays free. Ten
      // pairs of weight 1, each 40 px from their centre, bring 10 * 1600 = 16000, so a prior of
      // 16000 draws a and b halfway to its own.
      normal(i, i) += prior.weight_px2;
      right[i] += prior.weight_px2 * prior.rotation_scale[i];
    }
    cv::Vec4d p;
    // Cholesky fails when the pairs cannot fix all four unknowns, as when they coincide and there
    // is no prior; the last good fit then stands.
    if (used < 2 || !cv::solve(normal, right, p, cv::DECOMP_CHOLESKY)) break;
    fit = (cv::Mat_<double>(2, 3) << p[0], -p[1], p[2], p[1], p[0], p[3]);
  }
  return fit;
}

cv::Point2f apply_motion(const cv::Mat& motion, cv::Point2f p) {
  // The rows are read as doubles without a check, so the matrix must be CV_64F.
  const double* m = motion.ptr<double>(0);
  const double* n = motion.ptr<double>(1);
  return cv::Point2f(static_cast<float>(m[0] * p.x + m[1] * p.y + m[2]),
                     static_cast<float>(n[0] * p.x + n[1] * p.y + n[2]));
}

cv::Mat compose_motions(const cv::Mat& a, const cv::Mat& b) {
  // The identity supplies the bottom row (0, 0, 1) that lets two affine maps be multiplied; b acts
  // on the point first.
  cv::Mat a3 = cv::Mat::eye(3, 3, CV_64F), b3 = cv::Mat::eye(3, 3, CV_64F);
  a.copyTo(a3.rowRange(0, 2));
  b.copyTo(b3.rowRange(0, 2));
  return cv::Mat(a3 * b3).rowRange(0, 2).clone();
}

cv::Mat invert_motion(const cv::Mat& motion) {
  cv::Mat inverse;
  cv::invertAffineTransform(motion, inverse);
  return inverse;
}
