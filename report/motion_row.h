// One row of the motion report: what became of one frame read.
#pragma once

#include <optional>
#include <string>

#include "protocol/frame_event.h"
#include "report/motion_correction.h"

// Where a frame and its planned view lie in the first frame of their shot,
// for a run that follows the camera along a planned path (--follow). Each is
// read as a correction is (motion_correction.h) from the similarity into the
// first frame: the move of the centre (x to the right and y down as the
// camera moves), the turn and the scale.
struct PathPoint {
  Correction measured;  // the frame as shot: the camera's path from the motion between frames
  Correction planned;   // the view the crop is taken from: the planned path
};

struct MotionRow {
  int index = 0;
  double time_s = 0;
  Correction correction;  // decompose_correction of the frame's matrix
  int features_tracked = 0, features_used = 0;
  FrameEvent event = FrameEvent::kNone;
  std::optional<PathPoint> path;  // a run along a planned path only
  // A run that put a rolling shutter's rows back: the wobble it took out of
  // the frame (the largest move of a corner to its middle row's pose, px).
  std::optional<double> wobble_px;
};
