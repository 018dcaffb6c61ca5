/*
 * Renders the frames of a virtual camera by warping one still scene through 2x3 maps. The
 * constructor draws the scene, then the random tremors, and from these the shake of each whole
 * frame; the other methods only read that state, so frames can be asked for in any order. The map
 * into a shot frame is the map of the planned path followed by the shake. frame() warps by it, and
 * the truth file lists the same maps. With a readout, the maps are worked out at fractional frame
 * times instead.
 */
#include "tools/moving_camera.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <opencv2/imgproc.hpp>

#include "tools/rolling_shutter_frame.h"
#include "tools/textured_canvas.h"
#include "tools/walkers.h"

namespace {

// 0 to 1 with zero speed at both ends.
double ease(double t) {
  // Callers go past both ends: before and after the growth span, and with the rows of a rolling
  // shutter around the first and last frame. The clamp holds the end value there.
  t = std::clamp(t, 0.0, 1.0);
  return (1 - std::cos(CV_PI * t)) / 2;
}

struct Pose {
  double x = 0, y = 0;  // the view centre's offset in the scene, px
  double angle_deg = 0, zoom = 1;
};

Pose intended_pose(CameraMove move, double u, double k) {
  Pose p;
  switch (move) {
    case CameraMove::kStill: break;
    case CameraMove::kPan:  // 320 px to the right, then 160 back
      // Both halves give 320 k at u = 0.55 and are at rest there, so the turn has no jerk. At 640
      // wide, k is 0.5: the view goes 160 px right and ends at 80.
      p.x = u < 0.55 ? 320 * k * ease(u / 0.55) : 320 * k - 160 * k * ease((u - 0.55) / 0.45);
      break;
    case CameraMove::kWalk:  // forward drift with bob, sway and roll
      p.x = 120 * k * u + 14 * k * std::sin(2 * CV_PI * 1.5 * u);
      p.y = 8 * k * std::sin(2 * CV_PI * 3 * u);
      p.angle_deg = 1.2 * std::sin(2 * CV_PI * u);
      break;
    case CameraMove::kZoom:  // 1.0 to 1.4 with roll
      p.zoom = 1 + 0.4 * ease(u);
      p.angle_deg = 2.0 * std::sin(CV_PI * u);
      p.x = 30 * k * u;
      break;
  }
  return p;
}

cv::Matx23d similarity_about(cv::Point2d centre, double angle_deg, double scale, double tx,
                             double ty) {
  const double t = angle_deg * CV_PI / 180;
  const double a = scale * std::cos(t), b = scale * std::sin(t);
  // The last column makes `centre` land on itself plus (tx, ty), whatever the angle and scale.
  return {a, -b, centre.x + tx - (a * centre.x - b * centre.y),
          b, a,  centre.y + ty - (b * centre.x + a * centre.y)};
}

// Hand shake along one axis: two tremors of 1.5 to 5 Hz and a little noise,
// never beyond `largest`.
Tremor tremor(int frames, double fps, double largest, cv::RNG& rng) {
  Tremor t;
  // The order of the draws matters: the same seed gives another clip if a draw is added, dropped
  // or moved.
  t.f1 = rng.uniform(1.5, 5.0);
  t.f2 = rng.uniform(1.5, 5.0);
  t.p1 = rng.uniform(0.0, 2 * CV_PI);
  t.p2 = rng.uniform(0.0, 2 * CV_PI);
  t.largest = largest;
  t.fps = fps;
  for (int i = 0; i < frames; ++i) t.noise.push_back(rng.uniform(-1.0, 1.0));
  return t;
}

cv::Mat make_scene(cv::Size size, cv::RNG& rng) {
  // Drawn at half the size, then scaled up.
  CanvasTexture texture;
  texture.noise_cell = 20;
  texture.area_per_shape = 900;
  texture.darkest_shape = 20;
  texture.smallest = 4;
  texture.largest = 24;
  const cv::Mat canvas = textured_canvas(cv::Size(size.width / 2, size.height / 2), rng, texture);
  cv::Mat scene;
  cv::resize(canvas, scene, size, 0, 0, cv::INTER_CUBIC);
  cv::GaussianBlur(scene, scene, cv::Size(0, 0), 1.0);
  return scene;
}

}  // namespace

double Tremor::at(double frame_time) const {
  const double t = frame_time / fps;
  double n = 0;
  if (!noise.empty()) {
    const double last = static_cast<double>(noise.size() - 1);
    const double clamped = std::clamp(frame_time, 0.0, last);
    const int below = static_cast<int>(std::floor(clamped));
    const double w = clamped - below;
    // A whole frame time takes its own entry, which also keeps the last frame from reading past
    // the end. Time 2.25 mixes 0.75 of entry 2 with 0.25 of entry 3.
    n = w == 0 ? noise[below] : noise[below] * (1 - w) + noise[below + 1] * w;
  }
  // The weights add up to 1, and the sines and the noise stay within -1 to 1, so the sum stays
  // within `largest`.
  return largest * (0.45 * std::sin(2 * CV_PI * f1 * t + p1) +
                    0.35 * std::sin(2 * CV_PI * f2 * t + p2) + 0.2 * n);
}

bool parse_camera_move(const std::string& word, CameraMove& move) {
  if (word == "still")
    move = CameraMove::kStill;
  else if (word == "pan")
    move = CameraMove::kPan;
  else if (word == "walk")
    move = CameraMove::kWalk;
  else if (word == "zoom")
    move = CameraMove::kZoom;
  else
    return false;
  return true;
}

cv::Matx23d compose(const cv::Matx23d& a, const cv::Matx23d& b) {
  // Both maps get a third row of 0, 0, 1 so that they can be multiplied; `b` acts on a point
  // first.
  const cv::Matx33d a3(a(0, 0), a(0, 1), a(0, 2), a(1, 0), a(1, 1), a(1, 2), 0, 0, 1);
  const cv::Matx33d b3(b(0, 0), b(0, 1), b(0, 2), b(1, 0), b(1, 1), b(1, 2), 0, 0, 1);
  const cv::Matx33d c = a3 * b3;
  return {c(0, 0), c(0, 1), c(0, 2), c(1, 0), c(1, 1), c(1, 2)};
}

cv::Matx23d inverse(const cv::Matx23d& m) {
  cv::Mat out;
  cv::invertAffineTransform(cv::Mat(m), out);
  return cv::Matx23d(out);
}

MovingCamera::MovingCamera(const MovingCameraOptions& options) : options_(options) {
  cv::RNG rng(options.seed);
  const double k = options.size.width / 1280.0;
  // A growth below 1 shrinks the shake, so the starting size is then the largest.
  const double largest_shake = options.shake_px * std::max(1.0, options.shake_growth);
  // With the default options this is ceil(96 + 22.5) + 16 = 135 px on each side.
  const int margin =
      static_cast<int>(std::ceil(0.15 * options.size.width + 3 * largest_shake * k)) + 16;
  const cv::Size scene_size(options.size.width + 340 * k + 2 * margin,
                            options.size.height + 2 * margin);
  scene_ = make_scene(scene_size, rng);
  // The view starts left of the scene's middle, so the pan stays inside.
  scene_centre_ = cv::Point2d(margin + options.size.width / 2.0, scene_size.height / 2.0);
  x_ = tremor(options.frames, options.fps, options.shake_px * k, rng);
  y_ = tremor(options.frames, options.fps, options.shake_px * k, rng);
  roll_ = tremor(options.frames, options.fps, options.shake_deg, rng);
  // Needs the three tremors above. scene_to_frame() reads this list with at(), which throws for a
  // frame outside the clip.
  for (int i = 0; i < options.frames; ++i) shakes_.push_back(shake_at(i));
  // The figures are as tall as at a view of the frame's height.
  const cv::Rect walked(0, margin, scene_size.width, options.size.height);
  if (options.walkers > 0)
    walkers_ = std::make_shared<Walkers>(options.walkers, walked, options.frames, options.seed);
}

double MovingCamera::shake_gain(double frame_time) const {
  if (options_.shake_growth == 1) return 1;
  // At least 1, so the default span 0-0 does not divide by zero. Growing to 3 times over frames 30
  // to 60 gives a gain of 2 at frame 45.
  const double span = std::max(1, options_.growth_to - options_.growth_from);
  return 1 + (options_.shake_growth - 1) * ease((frame_time - options_.growth_from) / span);
}

cv::Matx23d MovingCamera::shake_at(double frame_time) const {
  const cv::Point2d centre((options_.size.width - 1) / 2.0, (options_.size.height - 1) / 2.0);
  const double gain = shake_gain(frame_time);
  return similarity_about(centre, gain * roll_.at(frame_time), 1, gain * x_.at(frame_time),
                          gain * y_.at(frame_time));
}

cv::Matx23d MovingCamera::scene_to_intended(int i) const { return scene_to_intended_at(i); }

cv::Matx23d MovingCamera::scene_to_intended_at(double frame_time) const {
  // Runs from 0 at the first frame to 1 at the last; a clip of one frame would divide by zero.
  const double u = options_.frames > 1 ? frame_time / (options_.frames - 1) : 0;
  const Pose p = intended_pose(options_.move, u, options_.size.width / 1280.0);
  const cv::Point2d view_centre((options_.size.width - 1) / 2.0, (options_.size.height - 1) / 2.0);
  // The scene point under the view's centre goes to the centre, turned and zoomed.
  const cv::Point2d looked_at = scene_centre_ + cv::Point2d(p.x, p.y);
  const cv::Matx23d about = similarity_about(looked_at, p.angle_deg, p.zoom, 0, 0);
  cv::Matx23d m = about;
  // `about` leaves looked_at in place, so this shift, added after the turn and zoom, carries it
  // exactly to the view's centre.
  m(0, 2) += view_centre.x - looked_at.x;
  m(1, 2) += view_centre.y - looked_at.y;
  return m;
}

cv::Matx23d MovingCamera::scene_to_frame(int i) const {
  return compose(shakes_.at(i), scene_to_intended(i));
}

cv::Matx23d MovingCamera::scene_to_frame_at(double frame_time) const {
  return compose(shake_at(frame_time), scene_to_intended_at(frame_time));
}

cv::Mat MovingCamera::frame(int i) const {
  const std::vector<int>& plain = options_.plain;
  if (std::find(plain.begin(), plain.end(), i) != plain.end())
    return cv::Mat(options_.size, CV_8UC3, cv::Scalar::all(120));
  cv::Mat scene = scene_;
  if (walkers_) {
    // Copying a cv::Mat shares its pixels, so without the clone the figures would be painted into
    // scene_ for good.
    scene = scene_.clone();
    walkers_->paint(i, scene);
  }
  if (options_.readout > 0)
    return rolling_shutter_frame(scene, options_.size, options_.readout, i,
                                 [&](double t) { return scene_to_frame_at(t); });
  cv::Mat out;
  cv::warpAffine(scene, out, cv::Mat(scene_to_frame(i)), options_.size, cv::INTER_LINEAR,
                 cv::BORDER_REFLECT);
  return out;
}

// Warps the bare scene: walkers, plain frames and the readout do not show in it.
cv::Mat MovingCamera::intended_view(int i) const { return view(scene_to_intended(i)); }

cv::Mat MovingCamera::view(const cv::Matx23d& scene_to_view) const {
  cv::Mat out;
  cv::warpAffine(scene_, out, cv::Mat(scene_to_view), options_.size, cv::INTER_LINEAR,
                 cv::BORDER_REFLECT);
  return out;
}

bool write_camera_truth_csv(const MovingCamera& camera, const std::string& path) {
  std::ofstream out(path);
  out << "frame,i00,i01,i02,i10,i11,i12,f00,f01,f02,f10,f11,f12"
      << (camera.options().readout > 0 ? ",readout\n" : "\n");
  out.precision(10);
  for (int i = 0; i < camera.frames(); ++i) {
    out << i;
    // k counts along the rows: k = 4 is row 1, column 1, the header's i11 or f11.
    for (const cv::Matx23d& m : {camera.scene_to_intended(i), camera.scene_to_frame(i)})
      for (int k = 0; k < 6; ++k) out << ',' << m(k / 3, k % 3);
    if (camera.options().readout > 0) out << ',' << camera.options().readout;
    out << '\n';
  }
  // A file that could not be opened leaves the stream failed, so the writes do nothing and this
  // gives false.
  return static_cast<bool>(out);
}
