// What tavrin-cli's options set, with their defaults: every one is opt-in,
// so that without them a run writes the two PIM1 files at 20 frames per
// second, as the dialog does. The options themselves are declared in
// cli/option_table.cpp.
#pragma once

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
  // What the run does (--border, --recover, --precise, --follow, --report,
  // ...); the host gives it its kind.
  RunPlan plan;
};

struct HeadlessOptions {
  std::string input;       // the video the file dialog would have given
  std::string output_dir;  // empty: the current directory
  std::string camera;      // what the camera is (see open_camera_source)
  bool progress = false;
  // Off: the serial sources and writers, one frame after another.
  bool overlap_io = true;
  RunOptions run;  // -o, --border, --recover, --report
};

// What keeps -o (already expanded), --codec and --preset from making a file,
// or --report's folder from being made and written, as one line to refuse
// the run with before anything is opened ("-o out.webm: the file name must
// end in ..."); empty when nothing does.
std::string output_problem(const RunOptions& options);
