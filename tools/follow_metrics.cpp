/*
 * Turns maps from a reference view into an output frame into figures of shake, drift, lag and
 * zoom. For images, a frame pair is reduced, registered by guess and refine, and its map scaled
 * back to full size; follow_figures then scores maps against a generated camera, and
 * footage_figures scores them against real footage. input_figures and smoothed_truth_figures build
 * their maps from the camera alone and share the same scoring. Frames must be visited in order,
 * since a registration starts from the map of the frame before and a frame source may simply read
 * on, ignoring the index.
 */
#include "tools/follow_metrics.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace {

// Points sit at cell centres: at 1280 wide, x runs 40, 120, ... 1240. The RMS figures divide by
// this point count, so loops and divisors must change together.
constexpr int kGridX = 16, kGridY = 9;

// Gaussian smoothing cut off at three deviations: sigma 5 reaches 15 samples to either side. sigma
// must be above 0, as it divides; an empty input gives an empty result.
std::vector<double> low_pass(const std::vector<double>& v, double sigma) {
  const int n = static_cast<int>(v.size()), reach = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> out(n);
  for (int t = 0; t < n; ++t) {
    double sum = 0, weight = 0;
    for (int k = std::max(0, t - reach); k <= std::min(n - 1, t + reach); ++k) {
      const double w = std::exp(-0.5 * (k - t) * (k - t) / (sigma * sigma));
      sum += w * v[k];
      weight += w;
    }
    // Dividing by the weights actually used keeps a constant signal constant near the ends, where
    // part of the window is missing.
    out[t] = sum / weight;
  }
  return out;
}

// Bin k holds k cycles over the clip, so with 300 samples the low bins are periods of 60 samples
// or longer. Below 12 samples there is no bin above 5, and the share is 1 whatever the signal.
double low_frequency_share(const std::vector<double>& v) {
  if (v.size() < 8) return 1;
  cv::Mat signal(1, static_cast<int>(v.size()), CV_64F);
  for (size_t i = 0; i < v.size(); ++i) signal.at<double>(0, static_cast<int>(i)) = v[i];
  cv::Mat spectrum;
  // The complex output has one Vec2d per bin; the default packed layout could not be indexed that
  // way below.
  cv::dft(signal, spectrum, cv::DFT_COMPLEX_OUTPUT);
  double low = 0, all = 0;
  // The bins above half the length mirror these for a real signal, so they would add nothing new.
  for (int k = 1; k <= signal.cols / 2; ++k) {
    const cv::Vec2d c = spectrum.at<cv::Vec2d>(0, k);
    const double e = c[0] * c[0] + c[1] * c[1];
    all += e;
    if (k <= 5) low += e;
  }
  // A signal that never moves has no energy at all and counts as fully stable, which also avoids 0
  // / 0.
  return all > 0 ? low / all : 1;
}

cv::Point2d apply(const cv::Matx23d& m, cv::Point2d p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

// Area averaging keeps fine texture from aliasing, which would disturb the registration. The frame
// must have three channels in BGR order.
cv::Mat reduce(const cv::Mat& frame, double f) {
  cv::Mat grey, small;
  cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  cv::resize(grey, small, cv::Size(), f, f, cv::INTER_AREA);
  return small;
}

// Reduced pixel centres are x_r = f x + (f - 1) / 2.
cv::Matx23d scaled(const cv::Matx23d& m, double f, bool to_reduced) {
  // With f = 0.5 the offset is -0.25: reduced pixel 0 covers full pixels 0 and 1, whose middle 0.5
  // goes to 0.5 * 0.5 - 0.25 = 0.
  const double o = (f - 1) / 2;
  const cv::Matx23d s =
      to_reduced ? cv::Matx23d(f, 0, o, 0, f, o) : cv::Matx23d(1 / f, 0, -o / f, 0, 1 / f, -o / f);
  const cv::Matx23d s_inv =
      to_reduced ? cv::Matx23d(1 / f, 0, -o / f, 0, 1 / f, -o / f) : cv::Matx23d(f, 0, o, 0, f, o);
  // compose applies its second map first: the point changes scale, goes through m and changes
  // back. Only the translation differs afterwards; at f = 0.5 a pure shift of 10 reduced pixels
  // becomes 20 full ones.
  return compose(s, compose(m, s_inv));
}

// A first guess by ORB matches, intended into output.
cv::Matx23d guess(const cv::Mat& intended, const cv::Mat& output) {
  cv::Ptr<cv::ORB> orb = cv::ORB::create(1500);
  std::vector<cv::KeyPoint> ka, kb;
  cv::Mat da, db;
  orb->detectAndCompute(intended, cv::noArray(), ka, da);
  orb->detectAndCompute(output, cv::noArray(), kb, db);
  if (da.empty() || db.empty()) return cv::Matx23d(1, 0, 0, 0, 1, 0);
  // Cross-checking keeps a pair only if each descriptor is the other's best match, which drops
  // many false pairs before the fit.
  cv::BFMatcher matcher(cv::NORM_HAMMING, true);
  std::vector<cv::DMatch> matches;
  matcher.match(da, db, matches);
  std::vector<cv::Point2f> a, b;
  for (const cv::DMatch& m : matches) {
    a.push_back(ka[m.queryIdx].pt);
    b.push_back(kb[m.trainIdx].pt);
  }
  // Too few pairs fall back to the identity, so the caller still gets a usable start for refine.
  if (a.size() < 3) return cv::Matx23d(1, 0, 0, 0, 1, 0);
  // A similarity has four unknowns and is steadier on doubtful matches than a full affine map;
  // refine then frees the other two. Pairs more than 2 reduced pixels off are outliers.
  const cv::Mat fit = cv::estimateAffinePartial2D(a, b, cv::noArray(), cv::RANSAC, 2.0);
  return fit.empty() ? cv::Matx23d(1, 0, 0, 0, 1, 0) : cv::Matx23d(fit);
}

// Intended into output, in reduced pixels, refined from `map`.
bool refine(const cv::Mat& intended, const cv::Mat& output, cv::Matx23d& map) {
  // Black borders in the output are no picture and must not pull the alignment. The limit is the
  // same as in black_share.
  cv::Mat mask = output > 3;
  // Two rounds of the default 3 x 3 erosion move the mask two pixels away from the border, where
  // reducing has mixed black into the picture.
  cv::erode(mask, mask, cv::Mat(), cv::Point(-1, -1), 2);
  // ECC works in place on a single-precision warp that takes template points to input points, so
  // with intended as the template the result already runs from intended into output.
  cv::Mat warp = cv::Mat(cv::Matx23f(map)).clone();
  try {
    cv::findTransformECC(
        intended, output, warp, cv::MOTION_AFFINE,
        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 80, 1e-6), mask, 3);
  } catch (const cv::Exception&) {
    // ECC throws when it cannot align the images. `map` is still unchanged here, so the caller can
    // retry from a fresh guess.
    return false;
  }
  cv::Mat w64;
  warp.convertTo(w64, CV_64F);
  map = cv::Matx23d(w64);
  return true;
}

// The grid of the intended view followed into the output from where `map`
// (reduced pixels) puts it; the sum of the squared residuals of their best
// similarity, and their count.
void similarity_residual(const cv::Mat& intended, const cv::Mat& output, const cv::Matx23d& map,
                         double& sum, long& count) {
  constexpr int kRx = 32, kRy = 18;
  // The output is first brought back onto the intended view by `map`, so
  // that the flow between them is small and alike in scale.
  cv::Mat back;
  // With the inverse flag, pixel p of `back` is read from the output at map(p), so `map` needs no
  // inversion.
  cv::warpAffine(output, back, cv::Mat(map), intended.size(),
                 cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
  std::vector<cv::Point2f> from, to;
  for (int gy = 0; gy < kRy; ++gy)
    for (int gx = 0; gx < kRx; ++gx)
      from.emplace_back((gx + 0.5) * intended.cols / kRx, (gy + 0.5) * intended.rows / kRy);
  std::vector<uchar> status;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(intended, back, from, to, status, error, cv::Size(21, 21), 2);
  // A point whose flow does not come back where it started is lost (too
  // plain a place), not bent.
  std::vector<cv::Point2f> returned;
  std::vector<uchar> returned_status;
  cv::calcOpticalFlowPyrLK(back, intended, to, returned, returned_status, error, cv::Size(21, 21),
                           2);
  std::vector<cv::Point2f> a, b;
  // The 21 pixel flow window reaches 10 pixels from its centre; a margin of 12 keeps it within the
  // picture at full resolution.
  const cv::Rect inside(12, 12, back.cols - 24, back.rows - 24);
  // A point counts only if both flows succeed, the round trip ends within 0.05 pixel of its start,
  // and it lands on picture away from the edge.
  for (size_t k = 0; k < from.size(); ++k)
    if (status[k] && returned_status[k] && cv::norm(returned[k] - from[k]) < 0.05 &&
        inside.contains(cv::Point(to[k])) && back.at<uchar>(cv::Point(to[k])) > 3) {
      a.push_back(from[k]);
      // The flow ends in the coordinates of `back`; `map` carries the point on to where it really
      // lies in the output.
      b.push_back(apply(map, to[k]));
    }
  // A frame with too few points adds to neither total, so it does not dilute the mean.
  if (a.size() < 8) return;
  // Least squares over every point: a bend left in the picture counts whole.
  cv::Mat lhs(2 * static_cast<int>(a.size()), 4, CV_64F), rhs(lhs.rows, 1, CV_64F);
  // Two rows per point for the unknowns p0 to p3: x' = p0 x - p1 y + p2 and y' = p0 y + p1 x + p3.
  // p0 and p1 are the scale times the cosine and sine of the angle, which keeps the fit linear.
  for (int k = 0; k < static_cast<int>(a.size()); ++k) {
    const double x = a[k].x, y = a[k].y;
    double* even = lhs.ptr<double>(2 * k);
    double* odd = lhs.ptr<double>(2 * k + 1);
    even[0] = x, even[1] = -y, even[2] = 1, even[3] = 0;
    odd[0] = y, odd[1] = x, odd[2] = 0, odd[3] = 1;
    rhs.at<double>(2 * k) = b[k].x;
    rhs.at<double>(2 * k + 1) = b[k].y;
  }
  cv::Mat p;
  if (!cv::solve(lhs, rhs, p, cv::DECOMP_SVD)) return;
  const double pa = p.at<double>(0), pb = p.at<double>(1);
  const cv::Matx23d m(pa, -pb, p.at<double>(2), pb, pa, p.at<double>(3));
  for (size_t k = 0; k < a.size(); ++k) {
    const cv::Point2d d = apply(m, a[k]) - cv::Point2d(b[k]);
    // Adds to the caller's running total, which spans the clip and must start at 0.
    sum += d.dot(d);
  }
  count += static_cast<long>(a.size());
}

}  // namespace

// The largest channel decides: (3, 3, 3) is black, (0, 0, 4) is not. The frame must not be empty;
// `count` may be null.
double black_share(const cv::Mat& frame, int* count) {
  std::vector<cv::Mat> planes;
  cv::split(frame, planes);
  cv::Mat brightest = planes[0].clone();
  for (size_t c = 1; c < planes.size(); ++c) cv::max(brightest, planes[c], brightest);
  const int black = cv::countNonZero(brightest <= 3);
  if (count) *count = black;
  return double(black) / frame.total();
}

// The maps must be in full-size pixels, invertible, and indexed by the camera's frame numbers.
// `black` may be shorter than the maps or empty; its figures then cover just the frames given, or
// stay 0.
FollowFigures follow_figures(const MovingCamera& camera,
                             const std::vector<cv::Matx23d>& intended_to_output,
                             const std::vector<double>& black) {
  FollowFigures f;
  const int n = static_cast<int>(intended_to_output.size());
  f.frames = n;
  if (n == 0) return f;
  const cv::Size size = camera.size();
  const double sigma = camera.options().fps / 6;
  const cv::Point2d centre((size.width - 1) / 2.0, (size.height - 1) / 2.0);

  std::vector<cv::Matx23d> output_to_intended(n);
  double smallest_zoom = 1e9, largest_zoom = 0;
  // Starts at 1 because the minimum is taken below; the default of 0 would never rise. A map that
  // zooms out therefore still scores 1.
  f.view_share = 1;
  for (int t = 0; t < n; ++t) {
    const cv::Matx23d& m = intended_to_output[t];
    output_to_intended[t] = inverse(m);
    const cv::Matx22d a(m(0, 0), m(0, 1), m(1, 0), m(1, 1));
    cv::Mat w;
    cv::SVD::compute(cv::Mat(a), w);
    const double s1 = w.at<double>(0), s2 = w.at<double>(1);
    // Singular values come largest first, so the ratio is at most 1 and equals 1 for a pure
    // similarity. Stretches of 1.25 and 1 give 0.8.
    f.distortion = std::min(f.distortion, s2 / s1);
    // The geometric mean of the two stretches is the zoom whose square is the change of area: a
    // zoom of 1.25 leaves a view share of 0.64.
    const double zoom = std::sqrt(s1 * s2);
    smallest_zoom = std::min(smallest_zoom, zoom);
    largest_zoom = std::max(largest_zoom, zoom);
    f.view_share = std::min(f.view_share, 1 / (zoom * zoom));
    if (t < static_cast<int>(black.size())) {
      f.black_share = std::max(f.black_share, black[t]);
      if (black[t] > 0) ++f.black_frames;
    }
  }
  f.scale_spread = largest_zoom - smallest_zoom;

  // Where the intended view shows each grid point, over time.
  double jitter = 0, path = 0;
  // Sums for a least-squares fit of offset = lag * speed. If the speed swings between -4 and 4
  // pixels a frame while the offset swings between -12 and 12, the lag is (48 + 48) / (16 + 16) =
  // 3 frames.
  double lag_num = 0, lag_den = 0;
  for (int gy = 0; gy < kGridY; ++gy)
    for (int gx = 0; gx < kGridX; ++gx) {
      const cv::Point2d g((gx + 0.5) * size.width / kGridX, (gy + 0.5) * size.height / kGridY);
      std::vector<double> x(n), y(n);
      for (int t = 0; t < n; ++t) {
        const cv::Point2d p = apply(output_to_intended[t], g);
        x[t] = p.x;
        y[t] = p.y;
      }
      const std::vector<double> lx = low_pass(x, sigma), ly = low_pass(y, sigma);
      double mx = 0, my = 0;
      for (int t = 0; t < n; ++t) {
        mx += lx[t] / n;
        my += ly[t] / n;
      }
      for (int t = 0; t < n; ++t) {
        jitter += (x[t] - lx[t]) * (x[t] - lx[t]) + (y[t] - ly[t]) * (y[t] - ly[t]);
        path += (lx[t] - mx) * (lx[t] - mx) + (ly[t] - my) * (ly[t] - my);
        if (t + 1 < n && t > 0) {
          // The intended image speed at this place: how scene points move
          // between intended views.
          const cv::Point2d here(lx[t], ly[t]);
          // Goes from intended frame t back to the scene and on into frame t + 1, so `next` moves
          // a fixed scene point from one intended view to the next.
          const cv::Matx23d next =
              compose(camera.scene_to_intended(t + 1), inverse(camera.scene_to_intended(t)));
          const cv::Point2d v = apply(next, here) - here;
          lag_num += (lx[t] - mx) * v.x + (ly[t] - my) * v.y;
          lag_den += v.dot(v);
        }
      }
    }
  const double samples = double(n) * kGridX * kGridY;
  f.jitter_px = std::sqrt(jitter / samples);
  f.path_px = std::sqrt(path / samples);
  // A camera that stands still has no speed to fit against, so the lag is reported as 0.
  f.lag_frames = lag_den > 1e-9 ? lag_num / lag_den : 0;

  // The output's accumulated path in the scene: the scene point at its centre
  // and its angle.
  std::vector<double> px(n), py(n), angle(n);
  for (int t = 0; t < n; ++t) {
    // Scene to intended view first, then into the output; its inverse tells which scene point the
    // output's centre shows.
    const cv::Matx23d scene_to_output = compose(intended_to_output[t], camera.scene_to_intended(t));
    const cv::Point2d at = apply(inverse(scene_to_output), centre);
    px[t] = at.x;
    py[t] = at.y;
    angle[t] = std::atan2(scene_to_output(1, 0), scene_to_output(0, 0));
  }
  const double translation = (low_frequency_share(px) + low_frequency_share(py)) / 2;
  f.stability = std::min(translation, low_frequency_share(angle));
  return f;
}

// Treats the shake as the map from the intended view into the output. No image is rendered, so the
// black and residual figures keep their defaults.
FollowFigures input_figures(const MovingCamera& camera) {
  std::vector<cv::Matx23d> maps;
  for (int i = 0; i < camera.frames(); ++i) maps.push_back(camera.shake(i));
  return follow_figures(camera, maps, {});
}

FollowFigures measure_follow(const MovingCamera& camera,
                             const std::function<cv::Mat(int)>& output) {
  // Registers at most 640 pixels wide: f is 0.5 for 1280, and narrower frames keep their size. The
  // same f reduces both pictures and scales the maps back, so output frames must have the camera's
  // size.
  const double f = std::min(1.0, 640.0 / camera.size().width);
  std::vector<cv::Matx23d> maps;
  std::vector<double> black;
  cv::Matx23d last;
  double residual = 0;
  long residual_points = 0;
  for (int i = 0; i < camera.frames(); ++i) {
    const cv::Mat frame = output(i);
    if (frame.empty()) break;
    black.push_back(black_share(frame));
    const cv::Mat intended = reduce(camera.intended_view(i), f), out = reduce(frame, f);
    cv::Matx23d map = i == 0 ? guess(intended, out) : last;
    // Motion from frame to frame is usually small enough for the last map to be a good start. If
    // that fails, ORB starts afresh, and if ECC fails again the guess itself stands: a frame
    // always yields a map, keeping indices in step with the camera.
    if (!refine(intended, out, map)) {
      map = guess(intended, out);
      refine(intended, out, map);
    }
    last = map;
    similarity_residual(intended, out, map, residual, residual_points);
    maps.push_back(scaled(map, f, false));
  }
  FollowFigures figures = follow_figures(camera, maps, black);
  // The residual was summed in reduced pixels; dividing by f gives full ones, so 0.3 at f = 0.5
  // becomes 0.6.
  if (residual_points > 0) figures.residual_px = std::sqrt(residual / residual_points) / f;
  return figures;
}

void print_figures(const FollowFigures& f, std::ostream& out) {
  out << "frames " << f.frames << "  jitter " << f.jitter_px << " px  path " << f.path_px
      << " px  lag " << f.lag_frames << " frames  stability " << f.stability << "  view "
      << f.view_share << "  black " << f.black_share << " (" << f.black_frames
      << " frames)  distortion " << f.distortion << "  zoom spread " << f.scale_spread
      << "  residual " << f.residual_px << " px\n";
}

// Setting the gain to one half at f = 1 / frames and solving for s gives this formula; 30 frames
// give a deviation of about 5.6.
double half_gain_sigma(double frames) {
  // A Gaussian of deviation s passes exp(-2 pi^2 s^2 f^2) of frequency f.
  return frames * std::sqrt(std::log(2.0) / 2) / CV_PI;
}

FollowFigures smoothed_truth_figures(const MovingCamera& camera, double half_gain_frames) {
  const int n = camera.frames();
  std::vector<std::vector<double>> entries(6, std::vector<double>(n));
  for (int t = 0; t < n; ++t) {
    const cv::Matx23d m = camera.scene_to_frame(t);
    for (int k = 0; k < 6; ++k) entries[k][t] = m.val[k];
  }
  const double sigma = half_gain_sigma(half_gain_frames);
  // The six matrix entries are smoothed as separate signals, with no split into angle, zoom and
  // shift.
  for (auto& e : entries) e = low_pass(e, sigma);
  std::vector<cv::Matx23d> maps(n);
  for (int t = 0; t < n; ++t) {
    cv::Matx23d smoothed;
    for (int k = 0; k < 6; ++k) smoothed.val[k] = entries[k][t];
    // Intended view back to the scene, then into the smoothed view: the same direction as a
    // registered map, so follow_figures can score it like a run.
    maps[t] = compose(smoothed, inverse(camera.scene_to_intended(t)));
  }
  return follow_figures(camera, maps, {});
}

// `plain` needs an entry for each map, and `size` is the full frame size that the maps are
// expressed in.
FootageFigures footage_figures(const std::vector<cv::Matx23d>& maps, const std::vector<bool>& plain,
                               cv::Size size, double fps, const std::vector<int>& cuts) {
  FootageFigures f;
  const int n = static_cast<int>(maps.size());
  f.frames = n;
  f.frame_jitter_px.assign(n, 0);
  if (n == 0) return f;
  std::vector<int> bounds = {0};
  // Cuts must rise; one that repeats, steps back, or lies outside 1 to n - 1 is dropped. With 300
  // frames, cuts at 98, 154 and 200 give the bounds 0, 98, 154, 200, 300: four shots.
  for (int c : cuts)
    if (c > bounds.back() && c < n) bounds.push_back(c);
  bounds.push_back(n);
  std::vector<cv::Matx23d> back(n);
  for (int t = 0; t < n; ++t) {
    // The inverse of a plain frame stays unset, so later loops must skip the frame too.
    if (plain[t]) continue;
    ++f.measured;
    back[t] = inverse(maps[t]);
    f.view_share =
        std::min(f.view_share, std::abs(cv::determinant(cv::Matx22d(
                                   back[t](0, 0), back[t](0, 1), back[t](1, 0), back[t](1, 1)))));
  }
  std::vector<double> sum(n, 0);
  for (int gy = 0; gy < kGridY; ++gy)
    for (int gx = 0; gx < kGridX; ++gx) {
      const cv::Point2d g((gx + 0.5) * size.width / kGridX, (gy + 0.5) * size.height / kGridY);
      // Filtering shot by shot keeps a jump of the map at a cut from being smeared into both
      // neighbours and counted as shake.
      for (size_t s = 0; s + 1 < bounds.size(); ++s) {
        std::vector<double> x, y;
        std::vector<int> at;
        for (int t = bounds[s]; t < bounds[s + 1]; ++t) {
          if (plain[t]) continue;
          const cv::Point2d p = apply(back[t], g);
          x.push_back(p.x);
          y.push_back(p.y);
          // Skipped frames close up the series, so sample k is not frame bounds[s] + k; `at` leads
          // each residual back to its own frame.
          at.push_back(t);
        }
        const std::vector<double> lx = low_pass(x, fps / 6), ly = low_pass(y, fps / 6);
        for (size_t k = 0; k < x.size(); ++k)
          sum[at[k]] += (x[k] - lx[k]) * (x[k] - lx[k]) + (y[k] - ly[k]) * (y[k] - ly[k]);
      }
    }
  double all = 0;
  for (int t = 0; t < n; ++t) {
    all += sum[t];
    f.frame_jitter_px[t] = std::sqrt(sum[t] / (kGridX * kGridY));
  }
  // Divides by the measured frames alone, so plain ones, whose jitter stays 0, do not lower the
  // result.
  if (f.measured > 0) f.jitter_px = std::sqrt(all / (double(f.measured) * kGridX * kGridY));
  return f;
}

FootageFigures measure_footage(const std::function<cv::Mat(int)>& original,
                               const std::function<cv::Mat(int)>& output, double fps,
                               const std::vector<int>& cuts) {
  std::vector<cv::Matx23d> maps;
  std::vector<bool> plain;
  cv::Size size;
  cv::Matx23d last;
  bool fresh = true;
  for (int i = 0;; ++i) {
    // Both sources are read once per round, which keeps two sequential readers on the same frame;
    // the shorter one ends the clip.
    const cv::Mat a = original(i), b = output(i);
    if (a.empty() || b.empty()) break;
    size = a.size();
    const double f = std::min(1.0, 640.0 / a.cols);
    const cv::Mat from = reduce(a, f), to = reduce(b, f);
    cv::Scalar mean, deviation;
    cv::meanStdDev(from, mean, deviation);
    // A frame with next to no picture (a fade from black) cannot be
    // registered: it is left out.
    plain.push_back(deviation[0] < 4);
    // The identity only holds the place, so that maps and plain stay indexed by frame. The next
    // frame with a picture starts from a new guess, as the last map may be out of date.
    if (plain.back()) {
      maps.emplace_back(1, 0, 0, 0, 1, 0);
      fresh = true;
      continue;
    }
    // A cut starts the search afresh.
    fresh = fresh || std::find(cuts.begin(), cuts.end(), i) != cuts.end();
    cv::Matx23d map = fresh ? guess(from, to) : last;
    if (!refine(from, to, map)) {
      map = guess(from, to);
      refine(from, to, map);
    }
    last = map;
    fresh = false;
    maps.push_back(scaled(map, f, false));
  }
  return footage_figures(maps, plain, size, fps, cuts);
}
