#include "stabilize/path/frame_motion.h"

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "stabilize/cycle/working_set.h"
#include "stabilize/precise/feature_tracks.h"
#include "stabilize/precise/picture_change.h"
#include "stabilize/precise/robust_similarity.h"

namespace {

constexpr int kCorners = 400;
// Fewer corners than this came through: new ones are found.
constexpr int kKeptCorners = 300;
// The pyramids of a frame are built once, for both directions of the round
// trip and for the next frame.
const cv::Size kWindow(15, 15);
constexpr int kLevels = 3;
constexpr int kTooFewCorners = 12;
constexpr double kRoundTripPx = 0.5;  // in the reduced copy
constexpr double kRansacPx = 1.0;
// Fewer corners agree than this share of those followed: a cut, when the
// picture changed too (noise and moving parts leave a small share as well).
constexpr double kAgreeingShare = 0.3;
// The scene's motion against a subject's (scene_motion below).
constexpr double kSubjectShare = 0.6;  // the largest agreement holds less: a subject may lead it
constexpr double kSecondShare = 0.15;  // the next motion needs this share of the corners
// The first motion's corners lie nearer the centre than this (a subject in
// the middle; corners spread evenly lie about half the half diagonal out),
// and the next motion's this much farther out.
constexpr double kSubjectSpread = 0.45, kWiderSpread = 0.15;

cv::Mat reduced_grey(const cv::Mat& frame, double factor) {
  // A deeper frame is measured on 8 bits, as the other runs track it.
  cv::Mat grey;
  if (frame.channels() == 3)
    grey_for_tracking(frame, grey);
  else
    grey = frame;
  if (factor >= 1) return grey.clone();
  cv::Mat small;
  cv::resize(grey, small, cv::Size(), factor, factor, cv::INTER_AREA);
  return small;
}

// The reduced copy's motion in the full frame's pixels: reduced pixel
// centres are x_r = f x + (f - 1) / 2.
cv::Matx23d to_full(const cv::Mat& reduced_motion, double f) {
  cv::Matx23d m;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = reduced_motion.at<double>(r, c);
  const double o = (f - 1) / 2;
  // S^-1 M S with S = [f 0 o; 0 f o].
  cv::Matx23d full = m;
  full(0, 2) = (m(0, 0) * o + m(0, 1) * o + m(0, 2) - o) / f;
  full(1, 2) = (m(1, 0) * o + m(1, 1) * o + m(1, 2) - o) / f;
  return full;
}

// How far from the frame's centre the agreeing corners lie, on average, as
// a share of the half diagonal.
double spread(const std::vector<cv::Point2f>& points, const std::vector<uchar>& agree,
              cv::Size size) {
  const cv::Point2f centre((size.width - 1) / 2.f, (size.height - 1) / 2.f);
  double sum = 0;
  int count = 0;
  for (size_t k = 0; k < points.size(); ++k)
    if (agree[k]) {
      sum += cv::norm(points[k] - centre);
      ++count;
    }
  return count ? sum / count / cv::norm(centre) : 0;
}

// The scene's motion among those the corners show. Where the largest
// agreement holds less than kSubjectShare of them, something large moves on
// its own (a face in close-up, a hand): the next motion, found among the
// corners the first leaves, is the scene's when its corners lie farther out,
// as a scene lies around a subject before it. Taken from `first`'s RANSAC,
// its inliers flagged over all of `here`.
SimilarityFit scene_motion(const std::vector<cv::Point2f>& here,
                           const std::vector<cv::Point2f>& there, const SimilarityFit& first,
                           cv::Size size) {
  const int tracked = static_cast<int>(here.size());
  if (first.inlier_count >= kSubjectShare * tracked) return first;
  std::vector<cv::Point2f> left_here, left_there;
  std::vector<int> index;
  for (int k = 0; k < tracked; ++k)
    if (!first.inliers[k]) {
      left_here.push_back(here[k]);
      left_there.push_back(there[k]);
      index.push_back(k);
    }
  const int needed = std::max(kTooFewCorners, static_cast<int>(kSecondShare * tracked));
  if (static_cast<int>(left_here.size()) < needed) return first;
  const SimilarityFit found = fit_similarity(left_here, left_there, kRansacPx);
  if (found.motion.empty() || found.inlier_count < needed) return first;
  SimilarityFit second = found;
  second.inliers.assign(tracked, 0);
  for (size_t k = 0; k < index.size(); ++k) second.inliers[index[k]] = found.inliers[k];
  const double inner = spread(here, first.inliers, size);
  const bool farther_out =
      inner < kSubjectSpread && spread(here, second.inliers, size) > inner + kWiderSpread;
  return farther_out ? second : first;
}

bool blank(const cv::Mat& grey) {
  double low = 0, high = 0;
  cv::minMaxLoc(grey, &low, &high);
  return high - low < 1;
}

}  // namespace

FrameMotion InterFrameMotion::measure(const cv::Mat& frame) {
  FrameMotion result;
  if (frames_++ == 0)
    factor_ = frame.cols > measure_width_ ? double(measure_width_) / frame.cols : 1.0;
  const cv::Mat grey = reduced_grey(frame, factor_);
  const bool first = previous_.empty();
  if (!first) {
    result.kind = MotionKind::kUntextured;
    result.to_previous = last_measured_;
  } else if (frames_ > 1) {
    // Plain frames at the start carry the identity; the first with texture
    // after them has nothing to be measured from.
    result.kind = MotionKind::kUntextured;
  }
  if (blank(grey)) return result;
  std::vector<cv::Mat> pyramid;
  cv::buildOpticalFlowPyramid(grey, pyramid, kWindow, kLevels, true);
  FrameMotion tracked = result;
  std::vector<cv::Point2f> corners;
  cv::Mat tones = tone_histogram(grey);
  const double change = first ? 0 : tone_distance(tones, previous_tones_);
  if (!first) corners = track(pyramid, change_.beyond(change), tracked);
  const bool measured = tracked.kind == MotionKind::kMeasured;
  if (measured) change_.add(change);
  // The corners that came through are followed on; new ones are found only
  // when too many were lost (or none came), which saves most searches.
  if (!measured || static_cast<int>(corners.size()) < kKeptCorners)
    corners = find_corners(grey, kCorners);
  if (!measured && static_cast<int>(corners.size()) < kTooFewCorners) {
    // Too little texture: never the frame measured from.
    if (first && frames_ == 1) result.kind = MotionKind::kFirst;
    return result;
  }
  if (first)
    result.kind = MotionKind::kFirst;
  else
    result = tracked;
  previous_ = grey;
  previous_tones_ = std::move(tones);
  previous_pyramid_ = std::move(pyramid);
  previous_corners_ = std::move(corners);
  return result;
}

std::vector<cv::Point2f> InterFrameMotion::track(const std::vector<cv::Mat>& pyramid,
                                                 bool picture_changed, FrameMotion& result) {
  const std::vector<cv::Point2f>& from = previous_corners_;
  std::vector<cv::Point2f> to, back;
  std::vector<uchar> status, back_status;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(previous_pyramid_, pyramid, from, to, status, error, kWindow, kLevels);
  cv::calcOpticalFlowPyrLK(pyramid, previous_pyramid_, to, back, back_status, error, kWindow,
                           kLevels);
  std::vector<cv::Point2f> here, there;
  for (size_t k = 0; k < from.size(); ++k) {
    if (!status[k] || !back_status[k]) continue;
    const cv::Point2f d = back[k] - from[k];
    if (d.dot(d) > kRoundTripPx * kRoundTripPx) continue;
    here.push_back(to[k]);
    there.push_back(from[k]);
  }
  result.tracked = static_cast<int>(here.size());
  if (result.tracked >= kTooFewCorners) {
    const SimilarityFit fit = fit_similarity(here, there, kRansacPx);
    const bool few_agree = fit.motion.empty() || fit.inlier_count < kTooFewCorners;
    const bool small_share = fit.inlier_count < kAgreeingShare * result.tracked;
    if (few_agree || (small_share && picture_changed)) {
      result.kind = MotionKind::kCut;
      result.to_previous = cv::Matx23d(1, 0, 0, 0, 1, 0);
    } else {
      const SimilarityFit chosen = scene_motion(here, there, fit, previous_.size());
      const cv::Mat refined = refine_similarity(here, there, chosen.motion, 0.5, 2 * kRansacPx);
      result.to_previous = to_full(refined, factor_);
      result.kind = MotionKind::kMeasured;
      result.used = chosen.inlier_count;
      last_measured_ = result.to_previous;
      std::vector<cv::Point2f> agreeing;
      for (size_t k = 0; k < here.size(); ++k)
        if (chosen.inliers[k]) agreeing.push_back(here[k]);
      if (keep_pairs_) {
        const float f = static_cast<float>(factor_), o = (f - 1) / 2;
        for (size_t k = 0; k < here.size(); ++k)
          if (chosen.inliers[k]) {
            result.here.push_back((here[k] - cv::Point2f(o, o)) / f);
            result.there.push_back((there[k] - cv::Point2f(o, o)) / f);
          }
      }
      return agreeing;
    }
  } else if (static_cast<int>(from.size()) >= 4 * kTooFewCorners) {
    // Plenty of corners, but none could be followed: another picture.
    result.kind = MotionKind::kCut;
    result.to_previous = cv::Matx23d(1, 0, 0, 0, 1, 0);
  }
  return {};
}
