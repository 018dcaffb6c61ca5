// The options of tavrin-cli beyond the dialog's runs, their defaults and
// their help texts, in one place. Every one is opt-in: without them a run
// writes the two PIM1 files at 20 frames per second, as the dialog does.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "session/run_plan.h"

struct RunOptions {
  // -o FILE: only the stabilized video, to FILE; its container follows the
  // extension (.mp4, .mkv, .mov; .avi is the dialog's PIM1).
  std::string output;
  std::string codec = "h264";
  int crf = 18;
  std::string preset = "medium";
  Border border = Border::kBlack;
  bool recover = false;
  bool precise = false;
  bool follow = false;
  double crop_ratio = 0;   // --crop-ratio R; 0: chosen from the shake
  std::string report_dir;  // --report DIR
};

// -o, --codec, --crf, --preset on every command; --border, --recover,
// --precise and --report where the run tracks features (stabilize, camera).
void add_output_options(CLI::App& command, RunOptions& options);
void add_tracking_options(CLI::App& command, RunOptions& options);
