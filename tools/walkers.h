// Figures that walk across the scene at walking pace: a head, a body and
// legs, each figure in clothes of its own texture, a little up and down with
// every step. Each covers about 4% of the view; a figure that leaves the
// scene on one side comes back on the other. Everything follows from the
// seed.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

class Walkers {
 public:
  // view: the part of the scene the camera sees at rest; frames: the clip's
  // length (each figure is in the view in its middle).
  Walkers(int count, cv::Rect view, int frames, uint64_t seed);

  // Paints every figure where it is in frame i (8-bit, 3 channels).
  void paint(int i, cv::Mat& scene) const;

 private:
  struct Walker {
    cv::Mat look, alpha;  // the figure and its outline (CV_32F, 1 inside)
    double x0, y0, speed, step_phase;
  };
  std::vector<Walker> walkers_;
};
