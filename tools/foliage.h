// A tree crown over about half of the camera's view whose leaves sway in the
// wind: a dense leafy texture moved by a smooth displacement field that
// varies in time and is at most `amplitude` pixels long anywhere. Nearby
// leaves move together, distant ones differently, so the motion is coherent
// but not rigid. Everything follows from the seed.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

class Foliage {
 public:
  // scene_size: the whole scene; view: the part of it the camera sees at rest.
  Foliage(cv::Size scene_size, cv::Rect view, double amplitude, uint64_t seed);

  // How far the leaves at scene point p are moved in frame i.
  cv::Point2d sway(int i, cv::Point2d p) const;
  // Paints the crown as it is in frame i over the scene (8-bit, 3 channels).
  void paint(int i, cv::Mat& scene) const;
  // The crown at rest: 1 on leaves, 0 elsewhere, soft at the edge (CV_32F).
  const cv::Mat& crown() const { return crown_; }

 private:
  struct Wave {
    double weight, kx, ky, period, phase;
  };
  static double sum(const std::vector<Wave>& waves, int i, cv::Point2d p);

  double amplitude_;
  std::vector<Wave> along_x_, along_y_;
  cv::Mat leaves_, crown_;
};
