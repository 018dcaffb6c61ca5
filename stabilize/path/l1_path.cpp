#include "stabilize/path/l1_path.h"

#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>
#include <CoinPackedMatrix.hpp>
#include <algorithm>
#include <array>
#include <cmath>

#include "stabilize/path/similarity.h"

namespace {

// A similarity [a -b x; b a y] about the frame centre.
struct Centred {
  double a = 1, b = 0, x = 0, y = 0;
};

Centred centred(const cv::Matx23d& m, cv::Point2d c) {
  // p' = p - c: A (p' + c) + t - c.
  return {m(0, 0), m(1, 0), m(0, 0) * c.x + m(0, 1) * c.y + m(0, 2) - c.x,
          m(1, 0) * c.x + m(1, 1) * c.y + m(1, 2) - c.y};
}

cv::Matx23d uncentred(const Centred& s, cv::Point2d c) {
  return {s.a, -s.b, s.x - (s.a * c.x - s.b * c.y) + c.x,
          s.b, s.a,  s.y - (s.b * c.x + s.a * c.y) + c.y};
}

// A linear form over the program's columns plus a constant.
struct Form {
  std::vector<std::pair<int, double>> terms;
  double constant = 0;
  Form& add(const Form& other, double k) {
    for (const auto& [col, coef] : other.terms) terms.emplace_back(col, k * coef);
    constant += k * other.constant;
    return *this;
  }
};

class Program {
 public:
  int column(double lower, double upper, double cost) {
    lower_.push_back(lower);
    upper_.push_back(upper);
    cost_.push_back(cost);
    return static_cast<int>(cost_.size()) - 1;
  }
  // lower <= form <= upper.
  void row(const Form& form, double lower, double upper) {
    const int r = static_cast<int>(row_lower_.size());
    for (const auto& [col, coef] : form.terms) {
      rows_.push_back(r);
      cols_.push_back(col);
      values_.push_back(coef);
    }
    row_lower_.push_back(lower - form.constant);
    row_upper_.push_back(upper - form.constant);
  }
  // Costs weight |form|: form = plus - minus, both at least 0.
  void absolute(const Form& form, double weight) {
    Form split = form;
    split.terms.emplace_back(column(0, COIN_DBL_MAX, weight), -1.0);
    split.terms.emplace_back(column(0, COIN_DBL_MAX, weight), 1.0);
    row(split, 0, 0);
  }
  std::vector<double> solve() const {
    CoinPackedMatrix matrix(true, rows_.data(), cols_.data(), values_.data(),
                            static_cast<CoinBigIndex>(values_.size()));
    // Columns without any entry still count.
    matrix.setDimensions(static_cast<int>(row_lower_.size()), static_cast<int>(cost_.size()));
    ClpSimplex model;
    model.setLogLevel(0);
    model.loadProblem(matrix, lower_.data(), upper_.data(), cost_.data(), row_lower_.data(),
                      row_upper_.data());
    // The dual simplex after presolve: the fastest of Clp's ways on these.
    ClpSolve how;
    how.setSolveType(ClpSolve::useDual);
    how.setPresolveType(ClpSolve::presolveOn);
    // Clp would otherwise put a Ctrl-C handler of its own in place for the
    // solve, and a signal that came then would stop the solve, not the run.
    how.setSpecialOption(2, 1);
    model.initialSolve(how);
    if (!model.isProvenOptimal()) return {};
    const double* solution = model.primalColumnSolution();
    return std::vector<double>(solution, solution + cost_.size());
  }

 private:
  std::vector<double> lower_, upper_, cost_, row_lower_, row_upper_, values_;
  std::vector<int> rows_, cols_;
};

// Costs more than any smoothness could save: the crop leaves its frame only
// where it cannot be helped.
constexpr double kCropPenalty = 1e4;
// The crop's outermost samples stay this far inside the outermost pixel
// centres, so the bilinear warp never reaches past the frame.
constexpr double kInsetPx = 0.02;

// Solves frames [begin, end) of `motions` (centred, frame t into t - 1),
// the first `fixed` of them held at `known`. With the crop as a hard bound
// the program may have no solution (empty); a soft crop always has one, and
// adds how far it left the frame to `violation`.
std::vector<Centred> solve_window(const std::vector<Centred>& motions,
                                  const std::vector<Centred>& targets, int begin, int end,
                                  const std::vector<Centred>& known, int fixed,
                                  const PathOptions& o, bool soft, double& violation) {
  const int n = end - begin;
  const cv::Point2d half((o.frame_size.width - 1) / 2.0, (o.frame_size.height - 1) / 2.0);
  // The scale-and-rotation part is solved as u = (a - 1) L, v = b L, with L
  // the lever from the centre to a corner: how far it moves the corners, in
  // pixels, as x and y are. The program stays well scaled that way.
  const double lever = std::hypot(half.x, half.y);
  const PathWeights& w = o.weights;
  Program lp;

  std::vector<std::array<int, 4>> p(n);
  for (int i = 0; i < n; ++i) {
    if (i < fixed) {
      const Centred& k = known[begin + i];
      const std::array<double, 4> v = {(k.a - 1) * lever, k.b * lever, k.x, k.y};
      for (int c = 0; c < 4; ++c) p[i][c] = lp.column(v[c], v[c], 0);
      continue;
    }
    p[i][0] = lp.column(-o.max_scale * lever, o.max_scale * lever, 0);
    p[i][1] = lp.column(-o.max_turn * lever, o.max_turn * lever, 0);
    for (int c = 2; c < 4; ++c) p[i][c] = lp.column(-COIN_DBL_MAX, COIN_DBL_MAX, 0);
  }

  // Stay near the target.
  for (int i = fixed; i < n; ++i) {
    const Centred& g = targets[begin + i];
    const std::array<double, 4> v = {(g.a - 1) * lever, g.b * lever, g.x, g.y};
    for (int c = 0; c < 4; ++c) lp.absolute(Form{{{p[i][c], 1.0}}, -v[c]}, w.stay);
  }

  // The path's step from frame i to i + 1, per part: F B' - B.
  std::vector<std::array<Form, 4>> step(std::max(0, n - 1));
  for (int i = 0; i + 1 < n; ++i) {
    const Centred& f = motions[begin + i + 1];
    std::array<Form, 4>& r = step[i];
    r[0] = Form{{{p[i + 1][0], f.a}, {p[i + 1][1], -f.b}, {p[i][0], -1}}, lever * (f.a - 1)};
    r[1] = Form{{{p[i + 1][0], f.b}, {p[i + 1][1], f.a}, {p[i][1], -1}}, lever * f.b};
    r[2] = Form{{{p[i + 1][2], f.a}, {p[i + 1][3], -f.b}, {p[i][2], -1}}, f.x};
    r[3] = Form{{{p[i + 1][2], f.b}, {p[i + 1][3], f.a}, {p[i][3], -1}}, f.y};
  }
  auto penalise = [&](const Form& d, double weight) {
    if (!d.terms.empty()) lp.absolute(d, weight);
  };
  // Differences that involve only fixed frames are constants: left out.
  for (int i = 0; i + 1 < n; ++i) {
    for (int c = 0; c < 4; ++c) {
      if (i + 1 >= fixed) penalise(step[i][c], w.speed);
      if (i + 2 < n && i + 2 >= fixed) {
        Form d2 = step[i + 1][c];
        penalise(d2.add(step[i][c], -1), w.accel);
      }
      if (i + 3 < n && i + 3 >= fixed) {
        Form d3 = step[i + 2][c];
        d3.add(step[i + 1][c], -2).add(step[i][c], 1);
        penalise(d3, w.jerk);
      }
    }
  }

  // The crop's corners inside the frame.
  const double s = o.crop_scale;
  const double limit_x = half.x - kInsetPx, limit_y = half.y - kInsetPx;
  std::vector<int> slack(n, -1);
  for (int i = fixed; i < n; ++i) {
    if (soft) slack[i] = lp.column(0, COIN_DBL_MAX, kCropPenalty);
    for (int corner = 0; corner < 4; ++corner) {
      const double qx = (corner & 1 ? 1 : -1) * s * half.x;
      const double qy = (corner & 2 ? 1 : -1) * s * half.y;
      // x: a qx - b qy + x;  y: b qx + a qy + y.
      const Form fx{{{p[i][0], qx / lever}, {p[i][1], -qy / lever}, {p[i][2], 1}}, qx};
      const Form fy{{{p[i][0], qy / lever}, {p[i][1], qx / lever}, {p[i][3], 1}}, qy};
      for (const auto& [form, limit] : {std::pair{fx, limit_x}, std::pair{fy, limit_y}}) {
        if (!soft) {
          lp.row(form, -limit, limit);
          continue;
        }
        Form below = form, above = form;
        below.terms.emplace_back(slack[i], -1.0);
        above.terms.emplace_back(slack[i], 1.0);
        lp.row(below, -COIN_DBL_MAX, limit);
        lp.row(above, -limit, COIN_DBL_MAX);
      }
    }
  }

  const std::vector<double> x = lp.solve();
  if (x.empty()) return {};
  std::vector<Centred> out(n);
  for (int i = 0; i < n; ++i) {
    out[i] = {1 + x[p[i][0]] / lever, x[p[i][1]] / lever, x[p[i][2]], x[p[i][3]]};
    if (slack[i] >= 0) violation += std::max(0.0, x[slack[i]]);
  }
  return out;
}

// For frames [begin, end) of one shot: the update that shows the shot's
// path (each frame into the shot's first) smoothed by a Gaussian, fitted
// as a local line: in the middle of a shot that is the Gaussian's mean, and
// near its ends, where the window is one-sided, a steady motion is not
// pulled towards the inside.
void smoothed_targets(const std::vector<cv::Matx23d>& to_previous, int begin, int end, double sigma,
                      cv::Point2d centre, std::vector<Centred>& targets) {
  const int n = end - begin;
  std::vector<cv::Matx33d> shot(n);
  for (int t = begin; t < end; ++t)
    shot[t - begin] = t == begin ? cv::Matx33d::eye() : shot[t - begin - 1] * full(to_previous[t]);
  const int reach = static_cast<int>(std::ceil(3 * sigma));
  for (int i = 0; i < n; ++i) {
    // Weighted least squares of value = c + d (k - i): c is the smoothed value.
    double s0 = 0, s1 = 0, s2 = 0;
    cv::Matx33d m0 = cv::Matx33d::zeros(), m1 = cv::Matx33d::zeros();
    for (int k = std::max(0, i - reach); k <= std::min(n - 1, i + reach); ++k) {
      const double d = k - i, w = std::exp(-0.5 * d * d / (sigma * sigma));
      s0 += w;
      s1 += w * d;
      s2 += w * d * d;
      m0 += w * shot[k];
      m1 += (w * d) * shot[k];
    }
    const double det = s0 * s2 - s1 * s1;
    const cv::Matx33d smooth = det > 1e-9 ? (s2 * m0 - s1 * m1) * (1 / det) : m0 * (1 / s0);
    const cv::Matx33d update = shot[i].inv() * smooth;
    targets[begin + i] = centred(cv::Matx23d(update.val), centre);
  }
}

}  // namespace

PlannedPath plan_l1_path(const std::vector<cv::Matx23d>& to_previous,
                         const std::vector<int>& shot_starts, const PathOptions& options) {
  PlannedPath path;
  const int frames = static_cast<int>(to_previous.size());
  if (frames == 0) return path;
  const cv::Point2d centre((options.frame_size.width - 1) / 2.0,
                           (options.frame_size.height - 1) / 2.0);
  std::vector<Centred> motions(frames);
  for (int t = 0; t < frames; ++t) motions[t] = centred(to_previous[t], centre);

  std::vector<int> bounds = {0};
  for (int s : shot_starts)
    if (s > bounds.back() && s < frames) bounds.push_back(s);
  bounds.push_back(frames);

  std::vector<Centred> planned(frames), targets(frames);
  if (options.target_sigma > 0)
    for (size_t k = 0; k + 1 < bounds.size(); ++k)
      smoothed_targets(to_previous, bounds[k], bounds[k + 1], options.target_sigma, centre,
                       targets);
  const int window = std::max(options.window, options.overlap + 8);
  for (size_t k = 0; k + 1 < bounds.size(); ++k) {
    const int shot_begin = bounds[k], shot_end = bounds[k + 1];
    int accepted = shot_begin;
    while (accepted < shot_end) {
      const int begin = std::max(shot_begin, accepted - 3);
      const int end = std::min(shot_end, begin + window);
      std::vector<Centred> solved =
          solve_window(motions, targets, begin, end, planned, accepted - begin, options, false,
                       path.crop_violation_px);
      if (solved.empty())
        solved = solve_window(motions, targets, begin, end, planned, accepted - begin, options,
                              true, path.crop_violation_px);
      const int keep = end == shot_end ? shot_end : end - options.overlap;
      for (int t = accepted; t < keep; ++t) planned[t] = solved[t - begin];
      accepted = keep;
    }
  }
  for (const Centred& s : planned) path.view_to_frame.push_back(uncentred(s, centre));
  return path;
}

std::vector<cv::Matx23d> plan_l1_window(const std::vector<cv::Matx23d>& to_previous,
                                        const std::vector<cv::Matx23d>& held,
                                        const PathOptions& options, double& crop_violation_px) {
  const int frames = static_cast<int>(to_previous.size());
  if (frames == 0) return {};
  const cv::Point2d centre((options.frame_size.width - 1) / 2.0,
                           (options.frame_size.height - 1) / 2.0);
  std::vector<Centred> motions(frames), known(frames);
  for (int t = 0; t < frames; ++t) motions[t] = centred(to_previous[t], centre);
  const int fixed = std::min(frames, static_cast<int>(held.size()));
  for (int t = 0; t < fixed; ++t) known[t] = centred(held[t], centre);
  // The pull is towards the window's own path smoothed, as for a file.
  std::vector<Centred> targets(frames);
  if (options.target_sigma > 0)
    smoothed_targets(to_previous, 0, frames, options.target_sigma, centre, targets);
  std::vector<Centred> solved =
      solve_window(motions, targets, 0, frames, known, fixed, options, false, crop_violation_px);
  if (solved.empty())
    solved =
        solve_window(motions, targets, 0, frames, known, fixed, options, true, crop_violation_px);
  std::vector<cv::Matx23d> out;
  for (const Centred& s : solved) out.push_back(uncentred(s, centre));
  return out;
}
