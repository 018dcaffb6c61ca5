// A textured scene shaken frame by frame with known similarity transforms:
// the fixture of the stabilization tests, the sample clip and the benches.
// Everything follows from the options and the seed.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

struct Similarity {
  double angle_deg = 0, scale = 1, tx = 0, ty = 0;
};

struct ShakeOptions {
  cv::Size size{640, 480};
  int frames = 60;
  uint64_t seed = 1;
  double max_shift = 6.0;  // pixels, per axis
  double max_angle = 1.0;  // degrees
  double max_scale = 0.01;
  int movers = 0;  // discs that cross the scene on their own
};

class ShakenScene {
 public:
  explicit ShakenScene(const ShakeOptions& options);

  int frames() const { return options_.frames; }
  cv::Size size() const { return options_.size; }
  const std::vector<Similarity>& shakes() const { return shakes_; }

  // 2x3 map from scene coordinates to the coordinates of frame i.
  cv::Mat scene_to_frame(int i) const;
  // Frame i as the shaking camera saw it.
  cv::Mat frame(int i) const;
  // The scene as it was at frame i, seen through the shake of the reference
  // frame: what a perfect stabilizer makes of frame i.
  cv::Mat ideal(int i, int reference) const;
  // The pixels of ideal(i, reference) that frame i covers, a few pixels in
  // from the edge: where a compensated frame can be compared with it.
  cv::Mat valid_mask(int i, int reference) const;

 private:
  cv::Mat scene_at(int i) const;

  ShakeOptions options_;
  cv::Mat texture_;
  std::vector<Similarity> shakes_;
};

// Writes every frame of the scene; false when the file cannot be made.
bool write_clip(const ShakenScene& scene, const std::string& path, int fourcc, double fps);
// frame,angle_deg,scale,tx,ty and the matrix from scene to frame.
bool write_truth_csv(const ShakenScene& scene, const std::string& path);
