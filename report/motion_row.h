// One row of the motion report: what became of one frame read.
#pragma once

#include <string>

#include "report/motion_correction.h"
#include "session/protocol/frame_event.h"

struct MotionRow {
  int index = 0;
  double time_s = 0;
  Correction correction;  // decompose_correction of the frame's matrix
  int features_tracked = 0, features_used = 0;
  FrameEvent event = FrameEvent::kNone;
};
