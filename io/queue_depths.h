// How many frames the overlapped I/O keeps on its way: enough for the reader
// and the encoders to run beside the run, and no more. The depths follow
// from a budget in bytes, so frames of up to 1920x1088 get the depths every
// host was measured with (two decoded ahead; one more frame in an encoder's
// hands beside the one it converts), and larger frames (25 MB at 3840x2160)
// as few as still overlap: one decoded ahead, and an encoder that takes a
// frame only once it has converted the one before.
#pragma once

#include <algorithm>
#include <cstddef>
#include <opencv2/core.hpp>

// Three bytes a pixel: the frames on their way are 8-bit BGR.
inline double frame_bytes(cv::Size size) { return 3.0 * size.width * size.height; }

// The frames of `budget_frames` frames of 1920x1088 that fit, between
// `fewest` and `most`.
inline size_t frames_within(cv::Size size, double budget_frames, size_t fewest, size_t most) {
  const double budget = budget_frames * frame_bytes({1920, 1088});
  const double fit = size.area() > 0 ? budget / frame_bytes(size) : static_cast<double>(most);
  return std::clamp(static_cast<size_t>(fit), fewest, most);
}

inline size_t read_ahead_depth(cv::Size size) { return frames_within(size, 2, 1, 2); }
inline size_t encoder_queue_depth(cv::Size size) { return frames_within(size, 1, 0, 1); }
