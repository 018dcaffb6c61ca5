#include "session/follow_path.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <opencv2/imgproc.hpp>

#include "stabilize/path/untextured_gaps.h"

namespace {

constexpr double kLargestRatio = 0.98;
// How much of the frame's edge is left for the path, beyond the measured
// shake, so that it can be smooth.
constexpr double kRoom = 1.0;

cv::Point2d apply(const cv::Matx23d& m, cv::Point2d p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

// The ratio a follower of the smoothed camera path would need: the shake is
// the shot path's distance from its own slow path (a Gaussian of 8 frames,
// a quarter of a second at 30 fps: it keeps a walk's bob and sway, which
// the path follows, and takes out the tremor of the hand), at the frame's
// corners.
double ratio_for_shake(const std::vector<cv::Matx23d>& to_previous,
                       const std::vector<int>& shot_starts, cv::Size size) {
  const int n = static_cast<int>(to_previous.size());
  const cv::Point2d centre((size.width - 1) / 2.0, (size.height - 1) / 2.0);
  // Where the frame's centre and corner go in the first frame of its shot.
  std::vector<cv::Point2d> centre_at(n), corner_at(n);
  cv::Matx33d path = cv::Matx33d::eye();
  for (int t = 0; t < n; ++t) {
    const bool starts = t == 0 || std::count(shot_starts.begin(), shot_starts.end(), t) > 0;
    const cv::Matx23d& f = to_previous[t];
    const cv::Matx33d step(f(0, 0), f(0, 1), f(0, 2), f(1, 0), f(1, 1), f(1, 2), 0, 0, 1);
    path = starts ? cv::Matx33d::eye() : path * step;
    const cv::Matx23d p(path(0, 0), path(0, 1), path(0, 2), path(1, 0), path(1, 1), path(1, 2));
    centre_at[t] = apply(p, centre);
    corner_at[t] = apply(p, {0, 0}) - centre_at[t];
  }
  const double sigma = 8;
  double worst_x = 0, worst_y = 0;
  for (int t = 0; t < n; ++t) {
    cv::Point2d slow_centre(0, 0), slow_corner(0, 0);
    double weight = 0;
    for (int k = std::max(0, t - 24); k <= std::min(n - 1, t + 24); ++k) {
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
  std::vector<MotionKind> kinds;
  for (size_t t = 0; t < frames.size(); ++t) {
    to_previous_.push_back(cv::Matx23d(frames[t].motion));
    const FrameEvent event = frames[t].event;
    if (t > 0 && event == FrameEvent::kReference) shot_starts_.push_back(static_cast<int>(t));
    kinds.push_back(event == FrameEvent::kWarped      ? MotionKind::kMeasured
                    : event == FrameEvent::kUntrusted ? MotionKind::kUntextured
                                                      : MotionKind::kCut);
  }
  share_motion_across_untextured(to_previous_, kinds);
  if (frames.empty()) return;
  const bool chosen = crop_ratio_ > 0;
  // What the shake needs, and what is kept.
  const double wanted = ratio_for_shake(to_previous_, shot_starts_, size_);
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
  for (const cv::Matx23d& m : path.view_to_frame) {
    cv::Mat forward;
    cv::invertAffineTransform(cv::Mat(m), forward);
    view_motions_.push_back(forward);
  }
}

cv::Mat FollowPath::view_motion(size_t index) const { return view_motions_.at(index); }
