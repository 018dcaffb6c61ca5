// A subject close to the camera that fills most of the view and moves on
// its own, as a face in close-up does: a large textured oval that drifts,
// nods and turns a little, slowly, over the still scene behind it. It is
// part of the scene (the camera's shake moves it with everything else);
// its own motion is not the camera's. Everything follows from the seed.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

class CloseSubject {
 public:
  // view: the part of the scene the camera sees at rest.
  CloseSubject(cv::Rect view, uint64_t seed);

  // Scene coordinates of the subject's own picture into the scene at frame i.
  cv::Matx23d pose(int i) const;
  // Paints the subject as it is at frame i over the scene (8-bit, 3 channels).
  void paint(int i, cv::Mat& scene) const;

 private:
  cv::Rect view_;
  cv::Mat look_, alpha_;  // the subject at rest, centred in the view; alpha CV_32F
  double phase_x_, phase_y_, phase_turn_;
};
