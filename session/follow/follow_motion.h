// The motion stage of the analysis pass of --follow: measures the motion of
// every frame into the one before it (stabilize/path/follow_measure.h) and
// writes the frame as read; the step's motion is that frame-to-frame
// motion, which the path stage (session/follow/follow_path.h) plans from.
//   reference  the first frame, and the first frame of a new shot (a cut,
//              with one console line)
//   warped     measured from the frame before
//   untrusted  too little texture to measure: it carries the motion before
//              it (one console line); the path stage shares the motion of
//              the next measured frame, measured across it, among them
#pragma once

#include <ostream>

#include "protocol/run_step.h"
#include "stabilize/path/follow_measure.h"

// How the motion of a step's frame was found, from its event. (The first
// frame and a cut alike start a shot, and are told apart by their place.)
inline MotionKind motion_kind(FrameEvent event) {
  return event == FrameEvent::kWarped      ? MotionKind::kMeasured
         : event == FrameEvent::kUntrusted ? MotionKind::kUntextured
                                           : MotionKind::kCut;
}

class FollowMotion : public SteppedRun {
 public:
  // precise: each motion is held to a keyframe (keyframe_motion.h).
  explicit FollowMotion(std::ostream& console, bool precise = false)
      : console_(console), measure_(precise) {}
  // Also keeps, frame by frame, the corners each motion was measured from
  // into `pairs` (not owned), for a rolling shutter's readout.
  FollowMotion(std::ostream& console, std::vector<FramePairs>* pairs, bool precise = false)
      : console_(console), measure_(precise, pairs) {}

  StepResult step(const Frame* frame, RunCommand command) override;

 private:
  std::ostream& console_;
  FollowMeasure measure_;
};
