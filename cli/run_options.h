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
  // Empty: h264, or h265 for a source of more than 8 bits (the writer's
  // choice, io/container_writer.h).
  std::string codec;
  int crf = 18;
  std::string preset = "medium";
  // --crf and --preset were given (the PIM1 files take neither).
  bool crf_given = false, preset_given = false;
  // A source stream -o cannot keep, even converted, stops the run before
  // anything is written.
  bool strict_streams = false;
  Border border = Border::kBlack;
  bool recover = false;
  bool precise = false;
  bool follow = false;
  double crop_ratio = 0;           // --crop-ratio R; 0: chosen from the shake
  double latency_s = 1;            // camera --follow --latency SECONDS
  RollingShutter rolling_shutter;  // --rolling-shutter auto|off|F
  std::string report_dir;          // --report DIR
};

// -o, --codec, --crf, --preset, --strict-streams on every command; --border, --recover,
// --precise and --report where the run tracks features (stabilize, camera).
void add_output_options(CLI::App& command, RunOptions& options);
void add_tracking_options(CLI::App& command, RunOptions& options);
// --rolling-shutter, where --follow plans over the whole file (stabilize).
CLI::Option* add_rolling_shutter_option(CLI::App& command, RunOptions& options);
// What --rolling-shutter cannot yet be taken with, as one line to refuse the
// run with; empty when it can.
std::string rolling_shutter_problem(const RunOptions& options);
// --latency, where --follow plans as the frames come (camera).
CLI::Option* add_latency_option(CLI::App& command, RunOptions& options);

// What keeps -o (already expanded), --codec and --preset from making a file,
// or --report's folder from being made and written, as one line to refuse
// the run with before anything is opened ("-o out.webm: the file name must
// end in ..."); empty when nothing does.
std::string output_problem(const RunOptions& options);
