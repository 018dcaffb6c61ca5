#include "stabilize/precise/feature_tracks.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace {

// A jolt of 40 px and 4 degrees between two frames is within reach of four
// levels above a 15-pixel window.
const cv::Size kWindow(15, 15);
constexpr int kLevels = 4;
// Tracked back, a track must land this near where it started.
constexpr float kBackPx = 0.5f;
constexpr double kFitPx = 1.0;
// Two consensuses this far apart (on average) are two motions.
constexpr double kApartPx = 2 * kFitPx;
// A track off its reference place by more than this in this many trusted
// frames in a row is dropped.
constexpr float kResidualPx = 0.5f;
constexpr int kMissesToDrop = 3;
constexpr int kTarget = 150;
// Two frames are of one shot while this share of the tracks came through
// from one to the other, and this many of them agree on its motion.
constexpr double kCameThrough = 0.5;
constexpr int kAgreeOnMotion = 12;
// The frame-to-frame fit is refined with weights that fall off past this.
constexpr double kFrameWeightPx = 0.3;
constexpr int kReplenishBelow = 120;
// Where the warped frame differs from the reference by more than this grey
// level, something moved; no corner is taken near it.
constexpr int kStaticLevels = 12;
constexpr float kEdgePx = 12;

// Corners are looked for in this many cells of the image.
const cv::Size kCells(6, 4);

cv::TermCriteria criteria() {
  return cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 0.01);
}

}  // namespace

std::vector<cv::Point2f> find_corners(const cv::Mat& grey, int count, const cv::Mat& mask) {
  std::vector<cv::Point2f> corners;
  if (count <= 0) return corners;
  // Cell by cell, each with its share and its own strongest corner as the
  // measure: leaves, whose corners are the strongest, would otherwise take
  // every place, and the still parts of the picture none.
  const int per_cell = (count + kCells.area() - 1) / kCells.area();
  for (int cy = 0; cy < kCells.height; ++cy) {
    for (int cx = 0; cx < kCells.width; ++cx) {
      const cv::Rect cell(grey.cols * cx / kCells.width, grey.rows * cy / kCells.height,
                          grey.cols * (cx + 1) / kCells.width - grey.cols * cx / kCells.width,
                          grey.rows * (cy + 1) / kCells.height - grey.rows * cy / kCells.height);
      std::vector<cv::Point2f> found;
      const cv::Mat cell_mask = mask.empty() ? cv::Mat() : mask(cell);
      cv::goodFeaturesToTrack(grey(cell), found, per_cell, 0.01, 10.0, cell_mask, 3, false, 0.04);
      for (const cv::Point2f& p : found) corners.push_back(p + cv::Point2f(cell.tl()));
    }
  }
  if (corners.empty()) return corners;
  cv::cornerSubPix(grey, corners, cv::Size(5, 5), cv::Size(-1, -1), criteria());
  return corners;
}

int FeatureTracks::follow(const cv::Mat& grey) {
  std::swap(pyramid_, prev_pyramid_);
  cv::buildOpticalFlowPyramid(grey, pyramid_, kWindow, kLevels, true);
  const int before = count();
  came_from_.clear();
  followed_ = 0;
  if (before == 0 || prev_pyramid_.empty()) return before;
  std::vector<cv::Point2f> there, back;
  std::vector<uchar> found, returned;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(prev_pyramid_, pyramid_, at_, there, found, error, kWindow, kLevels,
                           criteria());
  back = at_;
  cv::calcOpticalFlowPyrLK(pyramid_, prev_pyramid_, there, back, returned, error, kWindow, kLevels,
                           criteria(), cv::OPTFLOW_USE_INITIAL_FLOW);
  std::vector<uchar> kept(at_.size());
  for (size_t k = 0; k < at_.size(); ++k) {
    const cv::Point2f d = back[k] - at_[k];
    kept[k] = found[k] && returned[k] && d.dot(d) <= kBackPx * kBackPx;
  }
  came_from_ = at_;
  followed_ = before;
  at_ = there;
  keep(kept);
  return before;
}

SimilarityFit FeatureTracks::estimate() const {
  return scene_similarity(at_, in_reference_, fit_similarity(at_, in_reference_, kFitPx), kFitPx,
                          kAgreeOnMotion, kApartPx, nullptr, kSceneCover);
}

cv::Mat FeatureTracks::frame_to_frame() const {
  if (followed_ == 0 || came_from_.size() != at_.size() || count() < kCameThrough * followed_ ||
      count() < kAgreeOnMotion)
    return cv::Mat();
  const SimilarityFit fit =
      scene_similarity(at_, came_from_, fit_similarity(at_, came_from_, kFitPx), kFitPx,
                       kAgreeOnMotion, kApartPx, nullptr, kSceneCover);
  if (fit.motion.empty() || fit.inlier_count < kAgreeOnMotion) return cv::Mat();
  return refine_similarity(at_, came_from_, fit.motion, kFrameWeightPx, kFitPx);
}

void FeatureTracks::judge(const cv::Mat& motion) {
  std::vector<uchar> kept(at_.size());
  for (size_t k = 0; k < at_.size(); ++k) {
    const cv::Point2f d = apply_motion(motion, at_[k]) - in_reference_[k];
    misses_[k] = d.dot(d) > kResidualPx * kResidualPx ? misses_[k] + 1 : 0;
    kept[k] = misses_[k] < kMissesToDrop;
  }
  keep(kept);
}

void FeatureTracks::replenish(const cv::Mat& grey, const cv::Mat& motion,
                              const cv::Mat& reference_grey) {
  if (count() >= kReplenishBelow) return;
  // Static: where the warped frame shows the reference's grey levels.
  cv::Mat warped, moving, mask;
  cv::warpAffine(grey, warped, motion, grey.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar::all(0));
  cv::absdiff(warped, reference_grey, moving);
  cv::threshold(moving, moving, kStaticLevels, 255, cv::THRESH_BINARY);
  cv::dilate(moving, moving, cv::Mat(), cv::Point(-1, -1), 4);
  cv::bitwise_not(moving, mask);
  // Not beside a track already there.
  for (const cv::Point2f& p : at_)
    cv::circle(mask, apply_motion(motion, p), 10, cv::Scalar(0), cv::FILLED);
  const cv::Mat back = invert_motion(motion);
  const float w = static_cast<float>(warped.cols), h = static_cast<float>(warped.rows);
  for (const cv::Point2f& p : find_corners(warped, kTarget - count(), mask)) {
    const cv::Point2f at = apply_motion(back, p);
    if (at.x < kEdgePx || at.y < kEdgePx || at.x > w - kEdgePx || at.y > h - kEdgePx) continue;
    at_.push_back(at);
    in_reference_.push_back(p);
    misses_.push_back(0);
  }
}

void FeatureTracks::restart(const std::vector<cv::Point2f>& corners, const cv::Mat& motion) {
  clear();
  for (size_t k = 0; k < corners.size() && k < static_cast<size_t>(kTarget); ++k) {
    at_.push_back(corners[k]);
    in_reference_.push_back(apply_motion(motion, corners[k]));
    misses_.push_back(0);
  }
}

void FeatureTracks::clear() {
  at_.clear();
  in_reference_.clear();
  came_from_.clear();
  followed_ = 0;
  misses_.clear();
}

void FeatureTracks::forget_frame() {
  clear();
  pyramid_.clear();
}

void FeatureTracks::keep(const std::vector<uchar>& kept) {
  size_t n = 0;
  for (size_t k = 0; k < kept.size(); ++k) {
    if (!kept[k]) continue;
    at_[n] = at_[k];
    in_reference_[n] = in_reference_[k];
    if (came_from_.size() == kept.size()) came_from_[n] = came_from_[k];
    misses_[n] = misses_[k];
    ++n;
  }
  at_.resize(n);
  in_reference_.resize(n);
  if (came_from_.size() == kept.size()) came_from_.resize(n);
  misses_.resize(n);
}
