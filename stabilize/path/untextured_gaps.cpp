#include "stabilize/path/untextured_gaps.h"

#include <cmath>

cv::Matx23d similarity_root(const cv::Matx23d& m, int n) {
  if (n <= 1) return m;
  // The linear part a rotation and a scale: A = s R(theta).
  const double s = std::hypot(m(0, 0), m(1, 0));
  const double theta = std::atan2(m(1, 0), m(0, 0));
  const double rs = std::pow(s, 1.0 / n), rt = theta / n;
  const cv::Matx22d root(rs * std::cos(rt), -rs * std::sin(rt), rs * std::sin(rt),
                         rs * std::cos(rt));
  // n steps of [R | u] shift by (I + R + ... + R^(n-1)) u, which must be m's shift.
  cv::Matx22d sum = cv::Matx22d::eye(), power = cv::Matx22d::eye();
  for (int k = 1; k < n; ++k) {
    power = power * root;
    sum += power;
  }
  const cv::Vec2d u = sum.inv() * cv::Vec2d(m(0, 2), m(1, 2));
  return {root(0, 0), root(0, 1), u[0], root(1, 0), root(1, 1), u[1]};
}

void share_motion_across_untextured(std::vector<cv::Matx23d>& to_previous,
                                    const std::vector<MotionKind>& kinds) {
  const int n = static_cast<int>(std::min(to_previous.size(), kinds.size()));
  for (int t = 1; t < n; ++t) {
    if (kinds[t] != MotionKind::kUntextured) continue;
    int after = t;
    while (after < n && kinds[after] == MotionKind::kUntextured) ++after;
    // A run that ends at a cut, or at the first frame with texture after
    // plain frames at the clip's start, was never measured across.
    if (after < n && kinds[after] == MotionKind::kMeasured) {
      const cv::Matx23d step = similarity_root(to_previous[after], after - t + 1);
      for (int k = t; k <= after; ++k) to_previous[k] = step;
    }
    t = after;
  }
}
