// What a host chooses for a run: its kind and options. build_pipeline()
// chooses the run's stages from the plan (session/pipeline.h), so every host
// (the dialog, tavrin-cli, the tests) gets the same run from the same plan.
#pragma once

#include <string>

#include "stabilize/path/rolling_shutter.h"

enum class RunKind { kFile, kCamera, kMarker };

// The border of the stabilized frames: black where the warp left no picture
// (as the dialog's runs), filled from earlier frames, or cut to the largest
// centred rectangle that every frame covers and scaled back (two passes over
// a file).
enum class Border { kBlack, kFill, kCrop };

struct RunPlan {
  RunKind kind = RunKind::kFile;
  // The dialog's marker run needs camera 0 before it starts (its frames feed
  // nothing); tavrin-cli's does not.
  bool marker_needs_camera = true;
  // The file run finds its view again where it would end.
  bool recover = false;
  // The stabilization runs measure the motion with the precise cycle.
  bool precise = false;
  Border border = Border::kBlack;
  // Follow the camera's intended motion along a planned path, at a fixed crop
  // (two passes over a file; one over a camera, planned latency_s ahead);
  // crop_ratio is the share of the width and height kept, 0: chosen from the
  // measured shake. With Border::kFill (files) the corners are filled from
  // the frames around each one, past and future, and the crop chosen is the
  // largest they cover.
  bool follow = false;
  double crop_ratio = 0;
  double latency_s = 1;
  // Every row put back to the pose of its frame's middle row, for a sensor
  // read row by row (the readout given, or estimated from the footage). A
  // file's run without follow measures the motion between frames in a pass
  // of its own, then holds its view on the frames put back.
  RollingShutter rolling_shutter;
  // Where the motion report goes (empty: none; what it counts of the
  // written frames is kept all the same).
  std::string report_dir;
};

// The option that makes the run read a file's frames twice (an analysis
// pass, then the render), as it is said to the user ("--follow", "--border
// crop"); null for a run of one pass.
const char* second_pass_option(const RunPlan& plan);
