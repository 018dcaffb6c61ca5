// The stages one pass of a run carries out, as the pipeline (session/
// pipeline.h) chose them: RunSession makes them when the pass starts, once
// its source is open, and runs every frame through them. A run of two
// passes also has what its render pass plans from, kept between the passes
// (TwoPassSession).
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "protocol/run_step.h"
#include "session/stages/frame_window.h"
#include "session/stages/motion_log.h"
#include "session/stages/stages.h"
#include "stabilize/path/rolling_shutter.h"

// What a pass's stages are made with when it starts.
struct PassContext {
  std::ostream& run_console;   // the run's: held while a step is taken ahead
  std::ostream& host_console;  // the host's own
  bool shows_images;
};

struct PassStages {
  std::unique_ptr<SteppedRun> motion;
  // Makes the frame the motion stage is given from the frame as read (null:
  // the frame as read); shared with the render stage that reads it.
  std::shared_ptr<InputStage> input;
  // Makes the frame for "adjusted.avi".
  std::unique_ptr<RenderStage> render;
  // The path stage whose views the motion stage replays, for the observers;
  // not owned.
  const PathStage* path = nullptr;
  // See every frame the pass stepped; not owned.
  std::vector<FrameObserver*> observers;
  // The frames around each one the render takes pixels from: the pass reads
  // its source through this window (null: straight).
  std::shared_ptr<FrameWindow> read_through;
};

using PassMaker = std::function<PassStages(const PassContext&)>;
using MotionMaker = std::function<std::unique_ptr<SteppedRun>(const PassContext&)>;

// Stages made already, handed over as they are when the pass starts; with
// `motion`, their motion stage is made then.
PassMaker ready_stages(PassStages stages, MotionMaker motion = nullptr);

// A run of two passes beside its analysis pass: what the analysis measured,
// the path planned from it and the render pass made once it is planned.
struct TwoPassStages {
  MotionLog log;                  // what the analysis pass measured; it observes that pass
  std::vector<FramePairs> pairs;  // with a rolling shutter: the corners of every motion
  // Null: no path is planned, and the render pass is the kind's own run,
  // made by own_run as the pass starts (a tripod run with a rolling shutter).
  std::unique_ptr<PathStage> path;
  MotionMaker own_run;
  std::ostream unsaid{nullptr};  // the lines of an analysis nobody is to see
  // The render pass decodes its first frames while the path is planned.
  bool reads_ahead = false;
  // Settles the readout a rolling shutter's rows are put back with, before
  // the path is planned (it may say one line); null: no rows are put back.
  std::function<ReadoutNote(std::ostream& console)> settle_readout;
  // The render pass's stages, once the path has planned (the motion stage
  // left to own_run when there is one).
  std::function<PassStages(const ReadoutNote& readout, std::ostream& console)> render;
};
