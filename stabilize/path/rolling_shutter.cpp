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

// The corners a motion is refitted from at least, where those of rows read
// at an unknown time are left out.
constexpr size_t kLeastKnownPairs = 12;

// One refit of every measured frame's motion with the readout's bend taken
// from `to_previous`; with `residuals`, each frame's mean squared residual
// (0 where none).
std::vector<cv::Matx23d> refit_once(const std::vector<cv::Matx23d>& to_previous,
                                    const std::vector<bool>& measured,
                                    const std::vector<FramePairs>& pairs, int height,
                                    double readout, std::vector<double>* residuals) {
  const std::vector<ReadoutMotion> bends = readout_motions(to_previous, measured, readout);
  std::vector<cv::Matx23d> out = to_previous;
  if (residuals) residuals->assign(to_previous.size(), 0);
  std::vector<cv::Point2d> here, there;
  for (size_t t = 1; t < to_previous.size(); ++t) {
    if (!measured[t] || t >= pairs.size()) continue;
    const FramePairs& p = pairs[t];
    // The rows of a shot's first frame above its middle row, and those of
    // its last frame below it, were read while the camera moved in a way no
    // measure saw: their corners are left out where enough others remain.
    const bool first_unknown = !measured[t - 1];
    const bool last_unknown = t + 1 >= to_previous.size() || !measured[t + 1];
    const double middle = (height - 1) / 2.0;
    const auto known = [&](size_t k) {
      return !(first_unknown && p.there[k].y < middle) && !(last_unknown && p.here[k].y > middle);
    };
    size_t kept = 0;
    for (size_t k = 0; k < p.here.size(); ++k) kept += known(k);
    const bool all = kept < kLeastKnownPairs;
    here.clear();
    there.clear();
    for (size_t k = 0; k < p.here.size(); ++k) {
      if (!all && !known(k)) continue;
      here.push_back(middle_position(bends[t], height, p.here[k]));
      there.push_back(middle_position(bends[t - 1], height, p.there[k]));
    }
    cv::Matx23d fit;
    if (!fit_similarity_ls(here, there, fit)) continue;
    out[t] = fit;
    if (!residuals) continue;
    double squared = 0;
    for (size_t k = 0; k < here.size(); ++k) {
      const cv::Point2d d = apply(fit, here[k]) - there[k];
      squared += d.dot(d);
    }
    (*residuals)[t] = squared / here.size();
  }
  return out;
}

// Each refit takes the bend from motions nearer the truth: a handful settle
// them to far below a pixel.
constexpr int kRefits = 8;
constexpr int kEstimateRefits = 4;
// The corners of a frame the estimate looks at, at most: plenty to tell the
// bend, and the scan over readouts stays cheap.
constexpr size_t kEstimatePairs = 96;
// The readouts the estimate tries.
constexpr int kReadoutSteps = 20;

// Every frame's mean squared residual at a readout.
std::vector<double> residuals_at(const std::vector<cv::Matx23d>& to_previous,
                                 const std::vector<bool>& measured,
                                 const std::vector<FramePairs>& pairs, int height, double readout) {
  std::vector<cv::Matx23d> motion = to_previous;
  for (int k = 0; k + 1 < kEstimateRefits; ++k)
    motion = refit_once(motion, measured, pairs, height, readout, nullptr);
  std::vector<double> residuals;
  refit_once(motion, measured, pairs, height, readout, &residuals);
  return residuals;
}

// The readout of least residual on the scanned curve: its lowest step and
// the parabola through it and its neighbours.
double least_of(const std::vector<double>& curve) {
  const int n = static_cast<int>(curve.size());
  int best = 0;
  for (int k = 1; k < n; ++k)
    if (curve[k] < curve[best]) best = k;
  double at = best;
  if (best > 0 && best + 1 < n) {
    const double left = curve[best - 1], right = curve[best + 1];
    const double bend = left - 2 * curve[best] + right;
    if (bend > 0) at += (left - right) / (2 * bend);
  }
  return std::clamp(at / (n - 1), 0.0, 1.0);
}

// A few corners spread over the frame's list.
std::vector<FramePairs> thinned(const std::vector<FramePairs>& pairs) {
  std::vector<FramePairs> out(pairs.size());
  for (size_t t = 0; t < pairs.size(); ++t) {
    const size_t n = pairs[t].here.size(), step = std::max<size_t>(1, n / kEstimatePairs);
    for (size_t k = 0; k < n; k += step) {
      out[t].here.push_back(pairs[t].here[k]);
      out[t].there.push_back(pairs[t].there[k]);
    }
  }
  return out;
}

}  // namespace

std::vector<cv::Matx23d> readout_refit(const std::vector<cv::Matx23d>& to_previous,
                                       const std::vector<bool>& measured,
                                       const std::vector<FramePairs>& pairs, int height,
                                       double readout) {
  std::vector<cv::Matx23d> motion = to_previous;
  for (int k = 0; k < kRefits; ++k)
    motion = refit_once(motion, measured, pairs, height, readout, nullptr);
  return motion;
}

ReadoutEstimate estimate_readout(const std::vector<cv::Matx23d>& to_previous,
                                 const std::vector<bool>& measured,
                                 const std::vector<FramePairs>& pairs, int height) {
  ReadoutEstimate estimate;
  const size_t n = to_previous.size();
  if (n < 3) return estimate;
  const std::vector<FramePairs> few = thinned(pairs);
  // The residual curve of the whole clip and of its four quarters.
  std::vector<std::vector<double>> curves(5, std::vector<double>(kReadoutSteps + 1, 0));
  for (int k = 0; k <= kReadoutSteps; ++k) {
    const std::vector<double> r =
        residuals_at(to_previous, measured, few, height, double(k) / kReadoutSteps);
    for (size_t t = 0; t < n; ++t) {
      curves[0][k] += r[t];
      curves[1 + std::min<size_t>(3, 4 * t / n)][k] += r[t];
    }
  }
  const std::vector<double>& whole = curves[0];
  const double least = *std::min_element(whole.begin(), whole.end());
  const double largest = *std::max_element(whole.begin(), whole.end());
  // No readout fits markedly better or worse than another: the motion is
  // too small to tell it.
  if (largest <= 0 || largest - least < kTellingShare * largest) return estimate;
  estimate.told = true;
  estimate.readout = least_of(whole);
  double spread = 0;
  for (int q = 1; q <= 4; ++q) {
    const double r = least_of(curves[q]);
    spread += (r - estimate.readout) * (r - estimate.readout) / 4;
  }
  estimate.spread = std::sqrt(spread);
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
