// What a host chooses for a run: its kind and options. make_session() turns
// the plan into the stages and the session that runs them, so every host
// (the dialog, tavrin-cli, the tests) gets the same run from the same plan.
#pragma once

#include <memory>
#include <vector>

#include "session/run_session.h"
#include "stabilize/path/rolling_shutter.h"

// The border of the stabilized frames: black where the warp left no picture
// (as the dialog's runs), filled from earlier frames, or cut to the largest
// centred rectangle that every frame covers and scaled back (two passes over
// a file).
enum class Border { kBlack, kFill, kCrop };

struct RunPlan {
  RunKind kind = RunKind::kFile;
  bool marker_needs_camera = true;
  bool recover = false;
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
};

// The plan's choices for a session, without its stages.
SessionOptions session_choices(const RunPlan& plan);

// The option that makes the run read a file's frames twice (an analysis
// pass, then the render), as it is said to the user ("--follow", "--border
// crop"); null for a run of one pass.
const char* second_pass_option(const RunPlan& plan);

// `observers` see every frame the run writes (not owned).
std::unique_ptr<SteppedSession> make_session(const RunPlan& plan, RunHost& host,
                                             std::vector<FrameObserver*> observers = {});
