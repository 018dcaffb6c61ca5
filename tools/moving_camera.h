// A moving virtual camera over a textured scene, for --follow: an intended
// smooth path (a still shot, a pan, a walk with bob, sway and roll, a zoom
// with roll) plus hand shake, both known; some frames may be plain. With a
// readout, the sensor is read row by row: row y of frame i shows the scene
// at time i + readout (y / (H - 1) - 0.5) frames, its middle row at i, as
// phones and action cameras record. The scene is drawn at a lower
// resolution and scaled up, as real footage is soft at the pixel level.
// Everything follows from the options and the seed.
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

class Walkers;

enum class CameraMove { kStill, kPan, kWalk, kZoom };

// "still", "pan", "walk", "zoom"; false for another word.
bool parse_camera_move(const std::string& word, CameraMove& move);

struct MovingCameraOptions {
  cv::Size size{640, 360};
  int frames = 120;
  uint64_t seed = 1;
  CameraMove move = CameraMove::kPan;
  double shake_px = 15;    // the largest hand shake per axis, at 1280 wide (scaled with the width)
  double shake_deg = 1.5;  // the largest roll of the shake
  double fps = 30;
  // Frames shown as one flat grey, without texture (a hand over the lens);
  // their truth is the path's as if they showed the scene.
  std::vector<int> plain;
  // The time from the first row's exposure to the last's, as a share of the
  // frame time; 0: a global shutter, every row at once.
  double readout = 0;
  // Figures that walk across the scene on their own (tools/walkers.h); the
  // truth is the camera's alone.
  int walkers = 0;
  // The shake grows to `shake_growth` times its size over the frames from
  // growth_from to growth_to, eased, and stays so after them (1: it keeps
  // its size), as a hand that tires or a walk that becomes a run.
  double shake_growth = 1;
  int growth_from = 0, growth_to = 0;
};

// One axis of the hand shake: two tremors and a little noise per frame,
// taken at any time (in frames) with the noise interpolated between frames.
struct Tremor {
  double f1 = 0, f2 = 0, p1 = 0, p2 = 0, largest = 0, fps = 30;
  std::vector<double> noise;
  double at(double frame_time) const;
};

class MovingCamera {
 public:
  explicit MovingCamera(const MovingCameraOptions& options);

  const MovingCameraOptions& options() const { return options_; }
  int frames() const { return options_.frames; }
  cv::Size size() const { return options_.size; }

  // Scene coordinates into the intended view of frame i (no shake).
  cv::Matx23d scene_to_intended(int i) const;
  // Scene coordinates into frame i as shot (the intended view, shaken): for
  // a rolling shutter, as its middle row sees it.
  cv::Matx23d scene_to_frame(int i) const;
  // The intended view into the frame as shot: the shake alone.
  cv::Matx23d shake(int i) const { return shakes_.at(i); }
  // The same at any time between frames (in frames): the camera as row y of
  // a rolling-shutter frame sees it.
  cv::Matx23d scene_to_intended_at(double frame_time) const;
  cv::Matx23d shake_at(double frame_time) const;
  cv::Matx23d scene_to_frame_at(double frame_time) const;

  cv::Mat frame(int i) const;
  cv::Mat intended_view(int i) const;
  // Any view of the scene, at the frame size: scene coordinates into it by
  // `scene_to_view` (what a frame built from others should show).
  cv::Mat view(const cv::Matx23d& scene_to_view) const;

 private:
  MovingCameraOptions options_;
  // How many times its first size the shake has at a time (in frames).
  double shake_gain(double frame_time) const;

  cv::Mat scene_;
  std::shared_ptr<const Walkers> walkers_;
  cv::Point2d scene_centre_;
  std::vector<cv::Matx23d> shakes_;
  Tremor x_, y_, roll_;
};

// frame, then the six entries of scene_to_intended and of scene_to_frame;
// for a rolling shutter also its readout (the same on every line).
bool write_camera_truth_csv(const MovingCamera& camera, const std::string& path);

// a after b.
cv::Matx23d compose(const cv::Matx23d& a, const cv::Matx23d& b);
cv::Matx23d inverse(const cv::Matx23d& m);
