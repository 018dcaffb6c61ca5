// Real footage shaken frame by frame with known similarity transforms, to
// judge the runs on pictures no generator makes: each frame of the clip is
// turned, scaled and moved about its centre by a shake drawn from the seed
// (evenly up to the largest values), its border reflected. The truth is
// written as write_truth_csv writes a generated clip's, with the unshaken
// frame as the scene, so view-error measures a run on it; where the clip's
// own camera moves, that motion counts against the run.
#pragma once

#include <cstdint>
#include <string>

struct FootageShake {
  uint64_t seed = 1;
  double max_shift = 20;    // pixels, per axis
  double max_angle = 2;     // degrees
  double max_scale = 0.02;  // share of the size
};

// Reads `input` through OpenCV's FFmpeg back end and writes the shaken
// frames to `output` (fourcc, fps) and, unless empty, the truth; false with
// *error set when a file cannot be read or written.
bool shake_footage(const std::string& input, const std::string& output, int fourcc, double fps,
                   const std::string& truth, const FootageShake& shake, std::string* error);
