#include "stabilize/path/shake_crop.h"

#include <algorithm>
#include <cmath>

#include "stabilize/path/similarity.h"

namespace {

// How much of the frame's edge is left for the path, beyond the measured
// shake, so that it can be smooth.
constexpr double kRoom = 1.0;

cv::Point2d apply(const cv::Matx23d& m, cv::Point2d p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

}  // namespace

std::vector<cv::Matx23d> camera_path(const std::vector<cv::Matx23d>& to_previous,
                                     const std::vector<int>& shot_starts) {
  std::vector<cv::Matx23d> into_first;
  cv::Matx33d path = cv::Matx33d::eye();
  for (size_t t = 0; t < to_previous.size(); ++t) {
    const bool starts =
        t == 0 || std::count(shot_starts.begin(), shot_starts.end(), static_cast<int>(t)) > 0;
    path = starts ? cv::Matx33d::eye() : path * full(to_previous[t]);
    into_first.push_back(top_rows(path));
  }
  return into_first;
}

ShakeCrop crop_for_shake(const std::vector<cv::Matx23d>& to_previous,
                         const std::vector<int>& shot_starts, cv::Size size, bool symmetric) {
  const int n = static_cast<int>(to_previous.size());
  const cv::Point2d centre((size.width - 1) / 2.0, (size.height - 1) / 2.0);
  // Where the frame's centre and corner go in the first frame of its shot.
  const std::vector<cv::Matx23d> path = camera_path(to_previous, shot_starts);
  std::vector<cv::Point2d> centre_at(n), corner_at(n);
  for (int t = 0; t < n; ++t) {
    centre_at[t] = apply(path[t], centre);
    corner_at[t] = apply(path[t], {0, 0}) - centre_at[t];
  }
  // The slow path is a Gaussian of 8 frames (a quarter of a second at 30
  // fps): it keeps a walk's bob and sway, which the path follows, and takes
  // out the tremor of the hand.
  const double sigma = 8;
  double worst_x = 0, worst_y = 0;
  for (int t = 0; t < n; ++t) {
    cv::Point2d slow_centre(0, 0), slow_corner(0, 0);
    double weight = 0;
    const int reach = symmetric ? std::min({24, t, n - 1 - t}) : 24;
    for (int k = std::max(0, t - reach); k <= std::min(n - 1, t + reach); ++k) {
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
  return {1 - 2 * (kRoom * worst_x + 0.5) / size.width,
          1 - 2 * (kRoom * worst_y + 0.5) / size.height};
}

double scale_shake(const std::vector<cv::Matx23d>& to_previous,
                   const std::vector<int>& shot_starts) {
  const int n = static_cast<int>(to_previous.size());
  const std::vector<cv::Matx23d> path = camera_path(to_previous, shot_starts);
  std::vector<double> log_scale(n);
  for (int t = 0; t < n; ++t) log_scale[t] = std::log(std::hypot(path[t](0, 0), path[t](1, 0)));
  std::vector<int> starts = {0};
  for (int s : shot_starts)
    if (s > 0 && s < n) starts.push_back(s);
  starts.push_back(n);
  std::sort(starts.begin(), starts.end());
  const double sigma = 8;
  double worst = 0;
  for (size_t k = 0; k + 1 < starts.size(); ++k)
    for (int t = starts[k]; t < starts[k + 1]; ++t) {
      double slow = 0, weight = 0;
      for (int u = std::max(starts[k], t - 24); u < std::min(starts[k + 1], t + 25); ++u) {
        const double w = std::exp(-0.5 * (u - t) * (u - t) / (sigma * sigma));
        slow += w * log_scale[u];
        weight += w;
      }
      worst = std::max(worst, std::abs(log_scale[t] - slow / weight));
    }
  return std::exp(worst) - 1;
}
