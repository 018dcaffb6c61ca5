// A garden in the wind: a tree crown and a bush that cover most of the
// camera's view, so that few corners of the picture hold still. The leaves
// sway in a displacement field made at three scales (the whole crown, its
// branches, single leaves), each with gusts that come and go over seconds,
// so that neighbouring leaves move together and the motion of one frame
// carries over into the next; they blur more as the gusts grow, and patches
// of sunlight drift over them and flicker. The sway is at most `amplitude`
// pixels long anywhere. Everything follows from the seed.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

class Garden {
 public:
  // scene_size: the whole scene; view: the part of it the camera sees at rest.
  Garden(cv::Size scene_size, cv::Rect view, double amplitude, uint64_t seed);

  // How far the leaves at scene point p are moved in frame i.
  cv::Point2d sway(int i, cv::Point2d p) const;
  // Paints the garden as it is in frame i over the scene (8-bit, 3 channels).
  void paint(int i, cv::Mat& scene) const;
  // The plants at rest: 1 on leaves, 0 elsewhere, soft at the edge (CV_32F).
  const cv::Mat& plants() const { return plants_; }

 private:
  struct Wave {
    double weight, kx, ky, period, phase;
  };
  struct Scale {
    double weight, gust_period, gust_phase;
    std::vector<Wave> along_x, along_y;
  };
  // How strong the gusts of a scale are in frame i: 0.2 to 1.
  static double gust(const Scale& scale, int i);

  double amplitude_;
  std::vector<Scale> scales_;
  std::vector<Wave> sunlight_;
  cv::Mat leaves_, plants_;
};
