#include "session/follow_path.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <opencv2/imgproc.hpp>

namespace {

constexpr double kLargestRatio = 0.98;
// How much of the frame's edge is left for the path, beyond the measured
// shake, so that it can be smooth.
constexpr double kRoom = 1.0;

cv::Point2d apply(const cv::Matx23d& m, cv::Point2d p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

cv::Matx33d homogeneous(const cv::Matx23d& m) {
  return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1};
}

cv::Matx23d affine(const cv::Matx33d& m) {
  return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2)};
}

// Each frame into the first frame of its shot: the camera's path.
std::vector<cv::Matx23d> camera_path(const std::vector<cv::Matx23d>& to_previous,
                                     const std::vector<int>& shot_starts) {
  std::vector<cv::Matx23d> into_first;
  cv::Matx33d path = cv::Matx33d::eye();
  for (size_t t = 0; t < to_previous.size(); ++t) {
    const bool starts =
        t == 0 || std::count(shot_starts.begin(), shot_starts.end(), static_cast<int>(t)) > 0;
    path = starts ? cv::Matx33d::eye() : path * homogeneous(to_previous[t]);
    into_first.push_back(affine(path));
  }
  return into_first;
}

// The ratio a follower of the smoothed camera path would need: the shake is
// the shot path's distance from its own slow path (Gaussian of half a
// second), at the frame's corners.
double ratio_for_shake(const std::vector<cv::Matx23d>& path, cv::Size size) {
  const int n = static_cast<int>(path.size());
  const cv::Point2d centre((size.width - 1) / 2.0, (size.height - 1) / 2.0);
  // Where the frame's centre and corner go in the first frame of its shot.
  std::vector<cv::Point2d> centre_at(n), corner_at(n);
  for (int t = 0; t < n; ++t) {
    centre_at[t] = apply(path[t], centre);
    corner_at[t] = apply(path[t], {0, 0}) - centre_at[t];
  }
  const double sigma = 15;
  double worst_x = 0, worst_y = 0;
  for (int t = 0; t < n; ++t) {
    cv::Point2d slow_centre(0, 0), slow_corner(0, 0);
    double weight = 0;
    for (int k = std::max(0, t - 45); k <= std::min(n - 1, t + 45); ++k) {
      const double w = std::exp(-0.5 * (k - t) * (k - t) / (sigma * sigma));
      slow_centre += w * centre_at[k];
      slow_corner += w * corner_at[k];
      weight += w;
    }
    const cv::Point2d d = centre_at[t] - slow_centre * (1 / weight);
    const cv::Point2d r = corner_at[t] - slow_corner * (1 / weight);
    worst_x = std::max(worst_x, std::abs(d.x) + std::abs(r.x));
    worst_y = std::max(worst_y, std::abs(d.y) + std::abs(r.y));
  }
  const double rx = 1 - 2 * (kRoom * worst_x + 0.5) / size.width;
  const double ry = 1 - 2 * (kRoom * worst_y + 0.5) / size.height;
  return std::min(rx, ry);
}

}  // namespace

PlannedPath FollowPath::solve(int width) const {
  PathOptions options;
  options.frame_size = size_;
  options.crop_scale = crop_of_width(width, size_).scale;
  return plan_l1_path(to_previous_, shot_starts_, options);
}

void FollowPath::plan(const MotionLog& log, std::ostream& console) {
  size_ = log.frame_size();
  const std::vector<TrackedFrame>& frames = log.frames();
  for (size_t t = 0; t < frames.size(); ++t) {
    to_previous_.push_back(cv::Matx23d(frames[t].motion));
    if (t > 0 && frames[t].event == FrameEvent::kReference)
      shot_starts_.push_back(static_cast<int>(t));
  }
  if (frames.empty()) return;
  const bool chosen = crop_ratio_ > 0;
  // What the shake needs, and what is kept.
  const std::vector<cv::Matx23d> camera = camera_path(to_previous_, shot_starts_);
  const double wanted = ratio_for_shake(camera, size_);
  const double ratio =
      chosen ? std::min(crop_ratio_, 1.0) : std::clamp(wanted, smallest_ratio_, kLargestRatio);
  int width = std::max(1, static_cast<int>(std::lround(ratio * size_.width)));
  PlannedPath path = solve(width);
  // Short of the room the estimate left: narrower, down to the limit.
  const int narrowest = chosen ? width : static_cast<int>(smallest_ratio_ * size_.width);
  while (path.crop_violation_px > 1e-6 && width > narrowest) {
    width = std::max(narrowest, width - std::max(1, size_.width / 100));
    path = solve(width);
  }
  crop_ = crop_of_width(width, size_);
  const double kept = crop_.scale * crop_.scale * 100;
  console << std::fixed << std::setprecision(2) << "follow: the crop keeps " << crop_.scale
          << " of the width and height (" << std::setprecision(0) << kept << "% of the view)"
          << (chosen ? "" : ", chosen from the shake") << std::endl;
  console.unsetf(std::ios::fixed);
  console << std::setprecision(6);
  // The path keeps inside a crop narrower than it needs by following some of
  // the shake (or, with no room at all, by a black corner).
  if (wanted < crop_.scale - 0.005 || path.crop_violation_px > 1e-6)
    console << "follow: the shake needs more crop than " << std::fixed << std::setprecision(2)
            << crop_.scale << " (" << wanted << "); the crop keeps to it and some shake "
            << (path.crop_violation_px > 1e-6 ? "and black corners are" : "is") << " left"
            << std::endl;
  console.unsetf(std::ios::fixed);
  console << std::setprecision(6);
  for (size_t t = 0; t < path.view_to_frame.size(); ++t) {
    const cv::Matx23d& m = path.view_to_frame[t];
    cv::Mat forward;
    cv::invertAffineTransform(cv::Mat(m), forward);
    view_motions_.push_back(forward);
    poses_.push_back({camera[t], affine(homogeneous(camera[t]) * homogeneous(m))});
  }
}

std::optional<PathPose> FollowPath::pose(size_t index) const {
  if (index >= poses_.size()) return std::nullopt;
  return poses_[index];
}

cv::Mat FollowPath::view_motion(size_t index) const { return view_motions_.at(index); }
