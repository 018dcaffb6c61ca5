/*
 * Renders a shaken scene into a list in memory, one image for each index from 0 to options.frames
 * - 1.
 */
#include "tests/support/scene_frames.h"

std::vector<cv::Mat> scene_frames(const ShakeOptions& options) {
  const ShakenScene scene(options);
  std::vector<cv::Mat> frames;
  for (int i = 0; i < options.frames; ++i) frames.push_back(scene.frame(i));
  return frames;
}

std::vector<cv::Mat> shaky_frames(int count) {
  ShakeOptions options;
  options.size = {160, 120};
  options.frames = count;
  return scene_frames(options);
}
