#include "stabilize/path/rolling_shutter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "stabilize/path/similarity.h"

namespace {
// The share by which the best readout's residual must lie below the worst's
// for the motion to tell the readout.
constexpr double kTellingShare = 0.1;
}  // namespace

namespace {

// The least-squares similarity that carries `from` onto `to`; false when
// there are too few points.
bool fit_similarity_ls(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to,
                       cv::Matx23d& fit) {
  const size_t n = from.size();
  if (n < 3) return false;
  // Centred, the similarity's linear part and its shift come apart.
  cv::Point2d cf(0, 0), ct(0, 0);
  for (size_t k = 0; k < n; ++k) {
    cf += from[k];
    ct += to[k];
  }
  cf /= double(n);
  ct /= double(n);
  double sxx = 0, sa = 0, sb = 0;
  for (size_t k = 0; k < n; ++k) {
    const cv::Point2d f = from[k] - cf, t = to[k] - ct;
    sxx += f.dot(f);
    sa += f.x * t.x + f.y * t.y;
    sb += f.x * t.y - f.y * t.x;
  }
  if (sxx <= 0) return false;
  const double a = sa / sxx, b = sb / sxx;
  fit = cv::Matx23d(a, -b, ct.x - (a * cf.x - b * cf.y), b, a, ct.y - (b * cf.x + a * cf.y));
  return true;
}

cv::Point2d apply(const cv::Matx23d& m, cv::Point2d p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

// One refit of every measured frame's motion with the readout's bend taken
// from `to_previous`; adds the squared residuals and their count for the
// frames in [first, last).
std::vector<cv::Matx23d> refit_once(const std::vector<cv::Matx23d>& to_previous,
                                    const std::vector<bool>& measured,
                                    const std::vector<FramePairs>& pairs, int height,
                                    double readout, size_t first, size_t last, double* squared,
                                    long* count) {
  const std::vector<ReadoutMotion> bends = readout_motions(to_previous, measured, readout);
  std::vector<cv::Matx23d> out = to_previous;
  std::vector<cv::Point2d> here, there;
  for (size_t t = std::max<size_t>(first, 1); t < std::min(last, to_previous.size()); ++t) {
    if (!measured[t] || t >= pairs.size()) continue;
    const FramePairs& p = pairs[t];
    here.clear();
    there.clear();
    for (size_t k = 0; k < p.here.size(); ++k) {
      here.push_back(middle_position(bends[t], height, p.here[k]));
      there.push_back(middle_position(bends[t - 1], height, p.there[k]));
    }
    cv::Matx23d fit;
    if (!fit_similarity_ls(here, there, fit)) continue;
    out[t] = fit;
    if (squared)
      for (size_t k = 0; k < here.size(); ++k) {
        const cv::Point2d d = apply(fit, here[k]) - there[k];
        *squared += d.dot(d);
        ++*count;
      }
  }
  return out;
}

constexpr int kRefits = 8;

// The mean squared residual of the frames in [first, last) at a readout.
double residual_at(const std::vector<cv::Matx23d>& to_previous, const std::vector<bool>& measured,
                   const std::vector<FramePairs>& pairs, int height, double readout, size_t first,
                   size_t last) {
  std::vector<cv::Matx23d> motion = to_previous;
  for (int k = 0; k + 1 < kRefits; ++k)
    motion =
        refit_once(motion, measured, pairs, height, readout, 0, motion.size(), nullptr, nullptr);
  double squared = 0;
  long count = 0;
  refit_once(motion, measured, pairs, height, readout, first, last, &squared, &count);
  return count > 0 ? squared / count : 0;
}

// The readout of least residual over [first, last): a coarse scan, then a
// finer one around its best, then the parabola through the three best.
double best_readout(const std::vector<cv::Matx23d>& to_previous, const std::vector<bool>& measured,
                    const std::vector<FramePairs>& pairs, int height, size_t first, size_t last,
                    double* least, double* at_zero, double* largest) {
  auto residual = [&](double r) {
    return residual_at(to_previous, measured, pairs, height, r, first, last);
  };
  double best = 0, best_value = residual(0);
  if (at_zero) *at_zero = best_value;
  double top = best_value;
  for (int k = 1; k <= 10; ++k) {
    const double value = residual(0.1 * k);
    top = std::max(top, value);
    if (value < best_value) best_value = value, best = 0.1 * k;
  }
  const double step = 0.02;
  const double lo = std::max(0.0, best - 0.08), hi = std::min(1.0, best + 0.08);
  for (double r = lo; r <= hi + 1e-9; r += step) {
    const double value = residual(r);
    if (value < best_value) best_value = value, best = r;
  }
  if (best - step >= 0 && best + step <= 1) {
    const double left = residual(best - step), right = residual(best + step);
    const double curve = left - 2 * best_value + right;
    if (curve > 0) best += step * (left - right) / (2 * curve);
  }
  if (least) *least = best_value;
  if (largest) *largest = top;
  return std::clamp(best, 0.0, 1.0);
}

}  // namespace

std::vector<cv::Matx23d> readout_refit(const std::vector<cv::Matx23d>& to_previous,
                                       const std::vector<bool>& measured,
                                       const std::vector<FramePairs>& pairs, int height,
                                       double readout) {
  std::vector<cv::Matx23d> motion = to_previous;
  for (int k = 0; k < kRefits; ++k)
    motion =
        refit_once(motion, measured, pairs, height, readout, 0, motion.size(), nullptr, nullptr);
  return motion;
}

ReadoutEstimate estimate_readout(const std::vector<cv::Matx23d>& to_previous,
                                 const std::vector<bool>& measured,
                                 const std::vector<FramePairs>& pairs, int height) {
  ReadoutEstimate estimate;
  const size_t n = to_previous.size();
  double least = 0, at_zero = 0, largest = 0;
  const double best =
      best_readout(to_previous, measured, pairs, height, 0, n, &least, &at_zero, &largest);
  // No readout fits markedly better or worse than another: the motion is
  // too small to tell it.
  if (largest <= 0 || (largest - least) < kTellingShare * largest) return estimate;
  estimate.told = true;
  estimate.readout = best;
  double spread = 0;
  int quarters = 0;
  for (int q = 0; q < 4; ++q) {
    const size_t first = n * q / 4, last = n * (q + 1) / 4;
    if (last - first < 8) continue;
    const double r =
        best_readout(to_previous, measured, pairs, height, first, last, nullptr, nullptr, nullptr);
    spread += (r - best) * (r - best);
    ++quarters;
  }
  estimate.spread = quarters > 0 ? std::sqrt(spread / quarters) : 0;
  return estimate;
}

bool parse_rolling_shutter(const std::string& text, RollingShutter& choice) {
  if (text == "off") {
    choice = RollingShutter{};
    return true;
  }
  if (text == "auto") {
    choice = RollingShutter{true, 0};
    return true;
  }
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // A plain decimal number: no hexadecimal, no spaces.
  if (text.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0 || value > 1) return false;
  choice = RollingShutter{false, value};
  return true;
}

std::vector<ReadoutMotion> readout_motions(const std::vector<cv::Matx23d>& to_previous,
                                           const std::vector<bool>& measured, double readout) {
  const size_t n = to_previous.size();
  const cv::Matx33d identity = cv::Matx33d::eye();
  std::vector<ReadoutMotion> out(n);
  for (size_t t = 0; t < n; ++t) {
    ReadoutMotion& m = out[t];
    m.readout = readout;
    // Frame t into t - 1, and frame t into t + 1.
    const bool has_before = measured[t];
    const bool has_after = t + 1 < n && measured[t + 1];
    const cv::Matx33d before = has_before ? full(to_previous[t]) : identity;
    const cv::Matx33d after = has_after ? full(to_previous[t + 1]).inv() : identity;
    if (has_before) m.before = before - identity;
    if (has_after) m.after = after - identity;
    if (!has_before && has_after) m.before = after.inv() - identity;
    if (has_before && !has_after) m.after = before.inv() - identity;
  }
  return out;
}
