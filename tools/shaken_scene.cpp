/*
 * Draws the texture and one shake per frame in the constructor, then renders any frame on demand
 * from them. The scene as it stands at frame i is painted on a copy of the texture and warped
 * through that frame's scene-to-frame map, or row by row through maps between frames when there is
 * a readout. The ideal picture warps the same painted scene through the reference's map instead,
 * so moving things stand where frame i has them. The writers at the end store the clip and the
 * numbers behind it.
 */
#include "tools/shaken_scene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <opencv2/imgproc.hpp>

#include "tools/clip_writer.h"
#include "tools/rolling_shutter_frame.h"
#include "tools/textured_canvas.h"

namespace {

// How far the scene reaches beyond the frame on every side.
int margin_for(const ShakeOptions& o) {
  // With 640x480 and a largest shift of 6 this is 76.8 + 12, cut to 88, plus 16: 104 pixels a
  // side, so the scene is 848x688.
  return static_cast<int>(0.12 * std::max(o.size.width, o.size.height) + 2 * o.max_shift) + 16;
}

cv::Mat make_texture(cv::Size size, cv::RNG& rng) {
  cv::Mat texture = textured_canvas(size, rng, CanvasTexture{});
  cv::GaussianBlur(texture, texture, cv::Size(0, 0), 1.5);
  return texture;
}

cv::Mat invert(const cv::Mat& m) {
  cv::Mat inverse;
  cv::invertAffineTransform(m, inverse);
  return inverse;
}

// a·b for 2x3 affine maps: first b, then a.
cv::Mat compose(const cv::Mat& a, const cv::Mat& b) {
  // The bottom row 0 0 1 of the identity stays in place, which lets the two affine maps multiply
  // as square matrices.
  cv::Mat a3 = cv::Mat::eye(3, 3, CV_64F), b3 = cv::Mat::eye(3, 3, CV_64F);
  a.copyTo(a3.rowRange(0, 2));
  b.copyTo(b3.rowRange(0, 2));
  return cv::Mat(a3 * b3).rowRange(0, 2).clone();
}

}  // namespace

ShakenScene::ShakenScene(const ShakeOptions& options) : options_(options) {
  cv::RNG rng(options.seed);
  const int margin = margin_for(options);
  const cv::Size scene_size = options.size + cv::Size(2 * margin, 2 * margin);
  texture_ = make_texture(scene_size, rng);
  // These draws go on from where the texture left the generator, so another draw before this loop
  // would change every shake. A larger frame count only adds shakes at the end.
  for (int i = 0; i < options.frames; ++i) shakes_.push_back(draw_shake(rng));

  // What the options above do not ask for draws from generators of its own,
  // so the texture and the shake stay what they were without it.
  const cv::Rect view(cv::Point(margin, margin), options.size);
  if (options.foliage > 0)
    foliage_ = std::make_shared<Foliage>(scene_size, view, options.foliage, options.seed);
  if (options.garden > 0)
    garden_ = std::make_shared<Garden>(scene_size, view, options.garden, options.seed);
  if (options.walkers > 0)
    walkers_ = std::make_shared<Walkers>(options.walkers, view, options.frames, options.seed);
  if (options.near_first >= 0)
    near_ = std::make_shared<NearObject>(options.size, options.near_first, options.near_last,
                                         options.seed);
  if (options.close_subject) subject_ = std::make_shared<CloseSubject>(view, options.seed);
  if (options.cut >= 0) {
    cv::RNG second(options.seed + 1);
    second_texture_ = make_texture(scene_size, second);
  }
  // Indices outside the clip are ignored and repeated ones do no harm.
  black_.assign(std::max(0, options.frames), false);
  for (int i : options.black)
    if (i >= 0 && i < options.frames) black_[i] = true;
}

Similarity ShakenScene::draw_shake(cv::RNG& rng) const {
  const ShakeOptions& o = options_;
  Similarity s;
  if (o.still) return s;
  if (o.jolts <= 0) {
    s.angle_deg = rng.uniform(-o.max_angle, o.max_angle);
    s.scale = 1.0 + rng.uniform(-o.max_scale, o.max_scale);
    s.tx = rng.uniform(-o.max_shift, o.max_shift);
    s.ty = rng.uniform(-o.max_shift, o.max_shift);
    return s;
  }
  // One draw decides for the whole frame, so angle, scale and both shifts jolt together. With a
  // largest shift of 6, a quiet frame moves up to 1.5 pixels per axis and a jolting one 3 to 6,
  // either way.
  const bool jolt = rng.uniform(0.0, 1.0) < o.jolts;
  auto part = [&](double largest) {
    if (!jolt) return rng.uniform(-0.25, 0.25) * largest;
    const double sign = rng.uniform(0, 2) ? 1.0 : -1.0;
    return sign * rng.uniform(0.5, 1.0) * largest;
  };
  s.angle_deg = part(o.max_angle);
  s.scale = 1.0 + part(o.max_scale);
  s.tx = part(o.max_shift);
  s.ty = part(o.max_shift);
  return s;
}

bool ShakenScene::is_black(int i) const {
  return i >= 0 && i < static_cast<int>(black_.size()) && black_[i];
}

int ShakenScene::reference_for(int i, int reference) const {
  return scene_of(i) == 1 ? options_.cut : reference;
}

// An index outside the clip throws, as at() checks it.
cv::Mat ShakenScene::scene_to_frame(int i) const { return scene_to_frame_of(shakes_.at(i)); }

cv::Mat ShakenScene::scene_to_frame_at(double frame_time) const {
  const int last = static_cast<int>(shakes_.size()) - 1;
  if (last < 1) return scene_to_frame(0);
  // Before the first frame and after the last the camera moves on as it
  // moved between the two nearest frames: a sensor does not stop at the
  // ends of a clip.
  const int below = std::clamp(static_cast<int>(std::floor(frame_time)), 0, last - 1);
  // Within the clip w runs from 0 to 1; beyond it the clamped index lets w leave that range and
  // carry the motion on. With 10 frames, time 9.3 gives below 8 and w 1.3, and time -0.4 gives
  // below 0 and w -0.4.
  const double w = frame_time - below;
  if (w == 0) return scene_to_frame(below);
  const Similarity &a = shakes_.at(below), &b = shakes_.at(below + 1);
  Similarity s;
  s.angle_deg = a.angle_deg + w * (b.angle_deg - a.angle_deg);
  s.scale = a.scale + w * (b.scale - a.scale);
  s.tx = a.tx + w * (b.tx - a.tx);
  s.ty = a.ty + w * (b.ty - a.ty);
  return scene_to_frame_of(s);
}

cv::Mat ShakenScene::scene_to_frame_of(const Similarity& s) const {
  const double t = s.angle_deg * CV_PI / 180.0;
  const double a = s.scale * std::cos(t), b = s.scale * std::sin(t);
  const cv::Point2d scene_centre(texture_.cols / 2.0, texture_.rows / 2.0);
  const cv::Point2d frame_centre(options_.size.width / 2.0, options_.size.height / 2.0);
  // The shift is chosen so that the scene's centre lands on the frame's centre plus (s.tx, s.ty).
  // With no shake the frame therefore sees the middle of the scene, the margin even on all sides.
  const double tx = frame_centre.x + s.tx - (a * scene_centre.x - b * scene_centre.y);
  const double ty = frame_centre.y + s.ty - (b * scene_centre.x + a * scene_centre.y);
  return (cv::Mat_<double>(2, 3) << a, -b, tx, b, a, ty);
}

cv::Mat ShakenScene::scene_at(int i) const {
  if (scene_of(i) == 1) return second_texture_;
  // This returns the texture itself, sharing its pixels, so callers must only read the result.
  // Anything to be painted needs the clone below, or it would stay in the texture for later
  // frames. What is painted later covers what came before, the discs last.
  if (options_.movers == 0 && !foliage_ && !garden_ && !walkers_ && !subject_) return texture_;
  cv::Mat scene = texture_.clone();
  if (foliage_) foliage_->paint(i, scene);
  if (garden_) garden_->paint(i, scene);
  if (walkers_) walkers_->paint(i, scene);
  if (subject_) subject_->paint(i, scene);
  for (int m = 0; m < options_.movers; ++m) {
    // Each disc runs 7 frames ahead of the one before. In a 60-frame clip disc 0 starts at 0.2 of
    // the width and disc 1 at 0.27; a later disc may pass 0.8, as its phase can exceed 1.
    const double phase = (i + 7.0 * m) / std::max(1, options_.frames);
    const cv::Point at(
        static_cast<int>(scene.cols * (0.2 + 0.6 * phase)),
        static_cast<int>(scene.rows * (0.25 + 0.5 * (m + 1) / (options_.movers + 1))));
    cv::circle(scene, at, 18, cv::Scalar(30 + 60 * m, 200, 240 - 50 * m), cv::FILLED, cv::LINE_AA);
  }
  return scene;
}

cv::Mat ShakenScene::frame(int i) const {
  if (is_black(i)) return cv::Mat::zeros(options_.size, CV_8UC3);
  cv::Mat out;
  // Only the camera moves during the readout: the scene is painted once, as at frame i, and every
  // row samples that picture.
  if (options_.readout > 0)
    out = rolling_shutter_frame(scene_at(i), options_.size, options_.readout, i,
                                [&](double t) { return cv::Matx23d(scene_to_frame_at(t)); });
  else
    cv::warpAffine(scene_at(i), out, scene_to_frame(i), options_.size, cv::INTER_LINEAR,
                   cv::BORDER_REFLECT);
  // Painted after the warp because it lives in frame coordinates; painted into the scene it would
  // shake with it. It belongs to the first scene and is gone from the cut on.
  if (near_ && scene_of(i) == 0) near_->paint(i, out);
  return out;
}

cv::Mat ShakenScene::ideal(int i, int reference) const {
  if (is_black(i)) return cv::Mat::zeros(options_.size, CV_8UC3);
  cv::Mat out;
  // One map serves the whole picture, even with a rolling shutter, so the ideal has no skew
  // between its rows.
  cv::warpAffine(scene_at(i), out, scene_to_frame(reference), options_.size, cv::INTER_LINEAR,
                 cv::BORDER_REFLECT);
  return out;
}

cv::Mat ShakenScene::valid_mask(int i, int reference) const {
  // Goes from frame i back to the scene and from there to the reference's view; a solid white
  // frame sent the same way shows which pixels frame i can fill.
  const cv::Mat frame_to_reference = compose(scene_to_frame(reference), invert(scene_to_frame(i)));
  cv::Mat covered(options_.size, CV_8UC1, cv::Scalar(255)), mask;
  cv::warpAffine(covered, mask, frame_to_reference, options_.size, cv::INTER_NEAREST,
                 cv::BORDER_CONSTANT, cv::Scalar(0));
  // Four passes of the default 3x3 kernel take 4 pixels off the edge. The zero border makes the
  // picture's own edge count as uncovered, so it is trimmed too.
  cv::erode(mask, mask, cv::Mat(), cv::Point(-1, -1), 4, cv::BORDER_CONSTANT, cv::Scalar(0));
  return mask;
}

bool write_clip(const ShakenScene& scene, const std::string& path, int fourcc, double fps) {
  return write_frames(path, fourcc, fps, scene.size(), scene.frames(),
                      [&](int i) { return scene.frame(i); });
}

bool write_truth_csv(const ShakenScene& scene, const std::string& path) {
  std::ofstream out(path);
  // The readout column appears only for a rolling shutter; otherwise the rows keep their 15
  // columns.
  const bool rolling = scene.readout() > 0;
  out << "frame,angle_deg,scale,tx,ty,m00,m01,m02,m10,m11,m12,scene,black,width,height"
      << (rolling ? ",readout\n" : "\n");
  out.precision(10);
  for (int i = 0; i < scene.frames(); ++i) {
    const Similarity& s = scene.shakes()[i];
    const cv::Mat m = scene.scene_to_frame(i);
    out << i << ',' << s.angle_deg << ',' << s.scale << ',' << s.tx << ',' << s.ty;
    // Row by row: k = 4 is row 1, column 1.
    for (int k = 0; k < 6; ++k) out << ',' << m.at<double>(k / 3, k % 3);
    out << ',' << scene.scene_of(i) << ',' << (scene.is_black(i) ? 1 : 0) << ','
        << scene.size().width << ',' << scene.size().height;
    if (rolling) out << ',' << scene.readout();
    out << '\n';
  }
  return static_cast<bool>(out);
}
