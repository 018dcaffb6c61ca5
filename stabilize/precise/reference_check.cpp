#include "stabilize/precise/reference_check.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "stabilize/precise/patch_warp.h"
#include "stabilize/precise/robust_similarity.h"

namespace {

// The near window is small: leaves that sway inside a large one pull the
// corner along with them.
const cv::Size kNearWindow(11, 11);
constexpr int kNearLevels = 1;
// How far around a corner the near search reads the warped frame: its
// window on the upper level, and the way there.
constexpr int kNearReach = 16;
const cv::Size kWideWindow(21, 21);
constexpr int kWideLevels = 4;
// A corner agrees when it lies within this of where the estimate puts it.
constexpr double kFitPx = 0.5;
constexpr double kAgreePx = 0.5;
// The near fit's consensus is taken as tightly as enough corners allow:
// corners on the still picture agree within a few hundredths, while a crown
// of leaves, however many corners it holds, sways as one only over small
// patches.
constexpr double kNearConsensusPx[] = {0.15, 0.5};
constexpr int kNearConsensus = 12;
// A consensus this far from the largest one (on average) is another motion:
// the scene's, or a subject's that moves apart from it.
constexpr double kApartPx = 2 * kAgreePx;
constexpr double kRefineReach = 2.5;
// The near fit weighs the frame region by region: corners of one region
// sway together (a crown of leaves holds many, the rigid scene around it
// few), so each counts less the more corners of its region agree with the
// fit, as the design effect of a clustered sample has it: 1 + (n - 1) x the
// share of its error the region's corners have in common.
const cv::Size kRegions(4, 3);
constexpr float kSharedError = 0.5f;
// The near fit is refined with weights that fall off past this residual:
// the corners that hold still agree far closer than the leaves around them.
constexpr double kWeightPx = 0.15;
// A corner that disagrees in this many frames in a row is left out; one left
// out that agrees in this many frames in a row is taken back (noise of the
// codec, or a walker that passed, took it away for a while).
constexpr int kMissesToDrop = 3;
constexpr int kAgreementsToReturn = 20;
// Corners closer than this to the covered area's edge are not used.
constexpr float kEdgePx = 12;
// A correction larger than this is measured once more from where it led.
constexpr double kRecheckPx = 1.0;
// In a corner's wobble a residual counts at most this much, and a corner
// not found as much.
constexpr float kWobbleCapPx = 1.0f;
// How much the predicted rotation and scale count in the near fit: as much
// as this many corners at this distance from their centre, fully weighted.
constexpr double kPriorWeightPx2 = 10.0 * 40 * 40;

// Divides each pair's weight by the design effect of its region.
void share_by_region(const std::vector<cv::Point2f>& seen, const std::vector<cv::Point2f>& wanted,
                     const cv::Mat& motion, cv::Size size, std::vector<float>& weights) {
  std::vector<int> agreeing(kRegions.area(), 0), region_of(wanted.size());
  for (size_t k = 0; k < wanted.size(); ++k) {
    const int x = std::clamp(static_cast<int>(wanted[k].x * kRegions.width / size.width), 0,
                             kRegions.width - 1);
    const int y = std::clamp(static_cast<int>(wanted[k].y * kRegions.height / size.height), 0,
                             kRegions.height - 1);
    region_of[k] = y * kRegions.width + x;
    const cv::Point2f d = apply_motion(motion, seen[k]) - wanted[k];
    if (d.dot(d) <= kAgreePx * kAgreePx) ++agreeing[region_of[k]];
  }
  for (size_t k = 0; k < wanted.size(); ++k)
    weights[k] /= 1 + kSharedError * std::max(0, agreeing[region_of[k]] - 1);
}

float rigidity_weight(float wobble, const WobbleMeasure& measure) {
  const float w = wobble / measure.scale_px;
  return 1 / (1 + w * w * w * w);
}

// The prior on the correction that takes `guess` to the predicted rotation
// and scale: as (a, b) compose as complex numbers, the correction's is the
// predicted one's over the guess's.
ShapePrior shape_prior(const cv::Mat& guess, const cv::Mat& predicted) {
  ShapePrior prior;
  if (predicted.empty()) return prior;
  const std::complex<double> g(guess.at<double>(0, 0), guess.at<double>(1, 0));
  const std::complex<double> p(predicted.at<double>(0, 0), predicted.at<double>(1, 0));
  const std::complex<double> c = p / g;
  prior.rotation_scale = cv::Vec2d(c.real(), c.imag());
  prior.weight_px2 = kPriorWeightPx2;
  return prior;
}

cv::TermCriteria criteria() {
  return cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 0.01);
}

// How far the motion moves the farthest of the frame's corners.
double largest_move(const cv::Mat& motion, cv::Size size) {
  double largest = 0;
  for (const cv::Point2f p :
       {cv::Point2f(0, 0), cv::Point2f(float(size.width), 0), cv::Point2f(0, float(size.height)),
        cv::Point2f(float(size.width), float(size.height))}) {
    const cv::Point2f d = apply_motion(motion, p) - p;
    largest = std::max(largest, static_cast<double>(std::hypot(d.x, d.y)));
  }
  return largest;
}

// One measure from one guess: the correction and what agreed with it.
ReferenceCheck measure(const ReferenceImage& reference, const cv::Mat& grey, const cv::Mat& guess,
                       Search search, const cv::Mat& predicted, cv::Mat& correction) {
  ReferenceCheck check;
  // The reference corners whose place the frame shows, away from its edge.
  const cv::Mat back = invert_motion(guess);
  const float w = static_cast<float>(grey.cols), h = static_cast<float>(grey.rows);
  std::vector<int> used;
  std::vector<cv::Point2f> from;
  for (size_t j = 0; j < reference.corners.size(); ++j) {
    const cv::Point2f at = apply_motion(back, reference.corners[j]);
    if (at.x < kEdgePx || at.y < kEdgePx || at.x > w - kEdgePx || at.y > h - kEdgePx) continue;
    used.push_back(static_cast<int>(j));
    from.push_back(reference.corners[j]);
  }
  for (int j : used) check.usable += !reference.dropped[j];
  if (check.usable < 3) return check;
  const bool wide = search == Search::kWide;
  if (wide)
    cv::warpAffine(grey, check.warped, guess, grey.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
  else
    warp_around(grey, guess, from, kNearReach, check.warped);

  std::vector<cv::Point2f> found = from;
  std::vector<uchar> status;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(reference.pyramid, check.warped, from, found, status, error,
                           wide ? kWideWindow : kNearWindow, wide ? kWideLevels : kNearLevels,
                           criteria(), cv::OPTFLOW_USE_INITIAL_FLOW);
  // The corners left out are measured too, but only to see whether they
  // hold still again.
  std::vector<cv::Point2f> seen, wanted, fitted_seen, fitted_wanted;
  std::vector<float> fitted_weight;
  std::vector<int> pair_of, fitted_of;
  for (size_t k = 0; k < used.size(); ++k) {
    if (!status[k]) continue;
    seen.push_back(found[k]);
    wanted.push_back(from[k]);
    pair_of.push_back(used[k]);
    if (reference.dropped[used[k]]) continue;
    fitted_of.push_back(used[k]);
    fitted_seen.push_back(found[k]);
    fitted_wanted.push_back(from[k]);
    fitted_weight.push_back(rigidity_weight(reference.wobble[used[k]], reference.wobble_measure));
  }
  SimilarityFit fit;
  double consensus_px = 2 * kAgreePx;
  if (wide) {
    fit = fit_similarity(fitted_seen, fitted_wanted, consensus_px);
  } else {
    for (double threshold : kNearConsensusPx) {
      consensus_px = threshold;
      fit = fit_similarity(fitted_seen, fitted_wanted, threshold);
      if (fit.inlier_count >= kNearConsensus) break;
    }
  }
  // The corners of a subject that moves on its own are not the scene's to
  // agree with.
  std::vector<uchar> set_aside;
  fit = scene_similarity(fitted_seen, fitted_wanted, fit, consensus_px, kNearConsensus, kApartPx,
                         &set_aside, reference.scene_cover);
  std::vector<uchar> apart(reference.corners.size(), 0);
  for (size_t k = 0; k < fitted_of.size(); ++k) {
    apart[fitted_of[k]] = set_aside[k];
    check.usable -= set_aside[k];
  }
  if (fit.motion.empty()) return check;
  correction = fit.motion;
  // The refinement reaches a little beyond the consensus, not to the leaves
  // that sway around it.
  if (!wide) {
    share_by_region(fitted_seen, fitted_wanted, fit.motion, grey.size(), fitted_weight);
    correction = refine_similarity(fitted_seen, fitted_wanted, fit.motion, kWeightPx,
                                   std::min(kFitPx, kRefineReach * consensus_px), fitted_weight,
                                   shape_prior(guess, predicted));
  }
  // Agreement is judged more loosely than the fit: a tight fit picks the
  // corners that hold still together, and the others may still be near.
  std::vector<uchar> agreed(reference.corners.size(), 0);
  std::vector<float> residual(reference.corners.size(), -1.0f);
  double sum = 0;
  for (size_t k = 0; k < pair_of.size(); ++k) {
    const cv::Point2f d = apply_motion(correction, seen[k]) - wanted[k];
    const double r2 = static_cast<double>(d.dot(d));
    residual[pair_of[k]] = static_cast<float>(std::sqrt(r2));
    if (r2 > kAgreePx * kAgreePx) continue;
    agreed[pair_of[k]] = 1;
    if (reference.dropped[pair_of[k]]) continue;
    ++check.agreeing;
    sum += r2;
  }
  if (check.agreeing > 0) check.rms_px = std::sqrt(sum / check.agreeing);
  check.used = used;
  for (int j : used) {
    check.agreed.push_back(agreed[j]);
    check.residual.push_back(residual[j]);
    check.apart.push_back(apart[j]);
  }
  return check;
}

}  // namespace

void ReferenceImage::take(const cv::Mat& image, const std::vector<cv::Point2f>& found,
                          WobbleMeasure measure, double cover) {
  wobble_measure = measure;
  scene_cover = cover;
  image.copyTo(grey);
  cv::buildOpticalFlowPyramid(grey, pyramid, kWideWindow, kWideLevels, true);
  corners = found;
  streak.assign(corners.size(), 0);
  dropped.assign(corners.size(), 0);
  wobble.assign(corners.size(), wobble_measure.scale_px);
  judged = 0;
}

void ReferenceImage::judge(const ReferenceCheck& check) {
  const float follow = wobble_measure.mean_first
                           ? std::max(wobble_measure.follow, 1.0f / (judged + 3))
                           : wobble_measure.follow;
  ++judged;
  for (size_t k = 0; k < check.used.size(); ++k) {
    const int j = check.used[k];
    const float r =
        check.residual[k] < 0 ? kWobbleCapPx : std::min(check.residual[k], kWobbleCapPx);
    wobble[j] = std::sqrt((1 - follow) * wobble[j] * wobble[j] + follow * r * r);
    const bool in_use = !dropped[j];
    // In use, the streak counts disagreements; left out, agreements.
    streak[j] = check.agreed[k] != in_use ? streak[j] + 1 : 0;
    // A corner on a subject that moves apart from the scene is left out at
    // once: it would draw the next frames' fits to the subject.
    if (in_use && check.apart[k]) streak[j] = kMissesToDrop;
    if (streak[j] >= (in_use ? kMissesToDrop : kAgreementsToReturn)) {
      dropped[j] = in_use;
      streak[j] = 0;
    }
  }
}

ReferenceCheck check_against_reference(const ReferenceImage& reference, const cv::Mat& grey,
                                       const cv::Mat& guess, Search search,
                                       const cv::Mat& predicted) {
  cv::Mat estimate = guess;
  ReferenceCheck check;
  // A wide search first, when asked, then near ones until the correction is
  // small: the last one gives the estimate.
  for (int pass = 0; pass < 4; ++pass) {
    cv::Mat correction;
    check = measure(reference, grey, estimate, pass == 0 ? search : Search::kNear, predicted,
                    correction);
    if (correction.empty()) return check;
    estimate = compose_motions(correction, estimate);
    check.motion = estimate;
    if (pass > 0 || search == Search::kNear) {
      if (largest_move(correction, grey.size()) <= kRecheckPx) break;
    }
  }
  return check;
}
