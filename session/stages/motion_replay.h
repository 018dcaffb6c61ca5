// The motion stage of the render pass of a run of two passes: hands the
// same frames to the same files as the analysis pass did, each with the
// motion onto its planned view, without tracking again. The render stage
// makes the frame; this stage's adjusted frame is the frame as read. It
// ends where the analysis pass ended, and the way it did.
#pragma once

#include "session/stages/motion_log.h"

class MotionReplay : public SteppedRun {
 public:
  MotionReplay(const MotionLog& log, const PathStage& path) : log_(log), path_(path) {}

  StepResult step(const Frame* frame, RunCommand command) override;

 private:
  const MotionLog& log_;
  const PathStage& path_;
  long last_index_ = -1;  // of the frame replayed last
};
