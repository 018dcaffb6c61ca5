/*
 * Builds a still picture with four marker positions, moves it by one random similarity per frame,
 * and finds the markers again by colour. The constructor makes all the random draws, so the frames
 * and the true positions come from the same stored matrices and can be asked for in any order.
 * Measuring relies on the colours chosen here and on one marker per quadrant. Measured and true
 * positions share one order, so they are compared index by index.
 */
#include "tools/marker_clip.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <opencv2/imgproc.hpp>

#include "tools/clip_writer.h"

namespace {

// Colours are in blue, green, red order. The card's blue is 65 below its green and red, so it
// cannot pass the test in measure_markers, while the marker's blue is 175 and 195 above, far over
// the 40 needed there.
const cv::Scalar kCard(170, 235, 235);
const cv::Scalar kMarker(235, 60, 40);

// Smooth colour noise whose blue is at least 50 below both its green and red.
cv::Mat make_scene(cv::Size size, cv::RNG& rng) {
  cv::Mat coarse(size.height / 16 + 2, size.width / 16 + 2, CV_32FC3);
  rng.fill(coarse, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(1));
  cv::Mat noise;
  cv::resize(coarse, noise, size, 0, 0, cv::INTER_LINEAR);
  cv::Mat scene(size, CV_8UC3);
  for (int y = 0; y < size.height; ++y) {
    const cv::Vec3f* n = noise.ptr<cv::Vec3f>(y);
    cv::Vec3b* p = scene.ptr<cv::Vec3b>(y);
    for (int x = 0; x < size.width; ++x) {
      const float g = 90 + 140 * n[x][1], r = 90 + 140 * n[x][2];
      // Starting from the smaller of green and red keeps the gap to both: with all three noises at
      // 0.5, green and red are 160 and blue is 160 - 50 - 20 = 90.
      const float b = std::max(0.0f, std::min(g, r) - 50 - 40 * n[x][0]);
      p[x] = cv::Vec3b(cv::saturate_cast<uchar>(b), cv::saturate_cast<uchar>(g),
                       cv::saturate_cast<uchar>(r));
    }
  }
  return scene;
}

// The drawing calls take integers with `shift` fractional bits: at shift 4, 166.7 becomes 2667
// sixteenths of a pixel. The radius must be scaled by the same shift.
cv::Point fixed_point(cv::Point2d p, int shift) {
  return cv::Point(cvRound(p.x * (1 << shift)), cvRound(p.y * (1 << shift)));
}

}  // namespace

MarkerClip::MarkerClip(const MarkerClipOptions& options) : options_(options) {
  cv::RNG rng(options.seed);
  scene_ = make_scene(options.size, rng);
  const double w = options.size.width, h = options.size.height;
  // Off the quarter points a little, so that no two markers mirror each other.
  scene_markers_ = {{0.26 * w + 0.3, 0.27 * h + 0.6},
                    {0.73 * w + 0.7, 0.25 * h + 0.2},
                    {0.24 * w + 0.5, 0.74 * h + 0.4},
                    {0.75 * w + 0.1, 0.72 * h + 0.8}};
  const double centre_x = w / 2, centre_y = h / 2;
  for (int i = 0; i < options.frames; ++i) {
    // The four draws per frame keep this order, so with the same seed and size a longer clip
    // begins with the same shakes as a shorter one.
    const double angle = rng.uniform(-options.max_angle, options.max_angle) * CV_PI / 180;
    const double scale = 1 + rng.uniform(-options.max_scale, options.max_scale);
    const double tx = rng.uniform(-options.max_shift, options.max_shift);
    const double ty = rng.uniform(-options.max_shift, options.max_shift);
    const double a = scale * std::cos(angle), b = scale * std::sin(angle);
    // A turn and scale about the frame centre, then the shift.
    shakes_.push_back((cv::Mat_<double>(2, 3) << a, -b,
                       centre_x + tx - (a * centre_x - b * centre_y), b, a,
                       centre_y + ty - (b * centre_x + a * centre_y)));
  }
}

// A clone, because copies of a cv::Mat share their data and a caller's change would otherwise
// reach the stored shake.
cv::Mat MarkerClip::scene_to_frame(int i) const { return shakes_.at(i).clone(); }

// The first entry for a frame wins, so at most one marker is hidden in it.
int MarkerClip::hidden_marker(int i) const {
  for (const HiddenMarker& h : options_.hidden)
    if (h.frame == i) return h.marker;
  return -1;
}

cv::Mat MarkerClip::frame(int i) const {
  cv::Mat scene = scene_.clone();
  const int shift = 4, r = options_.marker_radius;
  for (int m = 0; m < 4; ++m) {
    const cv::Point2d c = scene_markers_[m];
    // The card reaches 2 * r to each side of the centre: a radius of 10 gives a square of 41
    // pixels, with about 10 pixels of card around the disc.
    const cv::Rect card(cvRound(c.x) - 2 * r, cvRound(c.y) - 2 * r, 4 * r + 1, 4 * r + 1);
    cv::rectangle(scene, card, kCard, cv::FILLED);
    if (m != hidden_marker(i))
      cv::circle(scene, fixed_point(c, shift), r << shift, kMarker, cv::FILLED, cv::LINE_AA, shift);
  }
  cv::Mat out;
  // The matrix maps scene to frame and warpAffine inverts it itself, so marker_positions can apply
  // the same matrix directly.
  cv::warpAffine(scene, out, shakes_.at(i), options_.size, cv::INTER_LINEAR,
                 cv::BORDER_REFLECT_101);
  return out;
}

std::vector<cv::Point2d> MarkerClip::marker_positions(int i) const {
  const cv::Mat& m = shakes_.at(i);
  std::vector<cv::Point2d> out;
  for (const cv::Point2d& p : scene_markers_)
    out.emplace_back(m.at<double>(0, 0) * p.x + m.at<double>(0, 1) * p.y + m.at<double>(0, 2),
                     m.at<double>(1, 0) * p.x + m.at<double>(1, 1) * p.y + m.at<double>(1, 2));
  return out;
}

bool write_marker_clip(const MarkerClip& clip, const std::string& path, int fourcc, double fps) {
  return write_frames(path, fourcc, fps, clip.size(), clip.frames(),
                      [&](int i) { return clip.frame(i); });
}

bool write_marker_truth_csv(const MarkerClip& clip, const std::string& path) {
  std::ofstream out(path);
  out << "frame,hidden,m1x,m1y,m2x,m2y,m3x,m3y,m4x,m4y\n";
  out.precision(10);
  for (int i = 0; i < clip.frames(); ++i) {
    out << i << ',' << clip.hidden_marker(i);
    for (const cv::Point2d& p : clip.marker_positions(i)) out << ',' << p.x << ',' << p.y;
    out << '\n';
  }
  return static_cast<bool>(out);
}

std::vector<cv::Point2d> measure_markers(const cv::Mat& frame, double radius) {
  // Clearly blue only: a lossy codec leaves faintly blue pixels along black
  // borders.
  const int h2 = frame.rows / 2, w2 = frame.cols / 2;
  // Lower half adds 2 and right half adds 1, which gives the marker order of the truth. Pixels on
  // the middle row or column belong to no quadrant.
  std::vector<cv::Point> quadrant[4];
  for (int y = 0; y < frame.rows; ++y) {
    const cv::Vec3b* p = frame.ptr<cv::Vec3b>(y);
    for (int x = 0; x < frame.cols; ++x)
      if (p[x][0] > p[x][1] + 40 && p[x][0] > p[x][2] + 40 && y != h2 && x != w2)
        quadrant[(y > h2 ? 2 : 0) + (x > w2 ? 1 : 0)].emplace_back(x, y);
  }
  std::vector<cv::Point2d> out;
  for (const auto& points : quadrant) {
    if (points.empty()) {
      out.emplace_back(-1, -1);
      continue;
    }
    std::vector<int> xs, ys;
    for (const cv::Point& p : points) xs.push_back(p.x), ys.push_back(p.y);
    // The median resists specks that would drag a mean away: for 10, 11, 12, 13 and 300 it is 12,
    // while the mean is 69.2.
    std::nth_element(xs.begin(), xs.begin() + xs.size() / 2, xs.end());
    std::nth_element(ys.begin(), ys.begin() + ys.size() / 2, ys.end());
    const cv::Point2d median(xs[xs.size() / 2], ys[ys.size() / 2]);
    cv::Point2d sum(0, 0);
    int n = 0;
    for (const cv::Point& p : points)
      if (cv::norm(cv::Point2d(p) - median) <= radius) sum += cv::Point2d(p), ++n;
    out.push_back(sum / n);
  }
  return out;
}

// found needs at least as many entries as expected. A quadrant reported as (-1,-1) is not skipped,
// so a missed marker shows up as a large distance.
double worst_marker_distance(const std::vector<cv::Point2d>& found,
                             const std::vector<cv::Point2d>& expected) {
  double worst = 0;
  for (size_t m = 0; m < expected.size(); ++m)
    worst = std::max(worst, cv::norm(found[m] - expected[m]));
  return worst;
}
