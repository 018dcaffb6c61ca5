// The two stabilization runs as objects a host steps frame by frame: the
// file run of "OpenVideo" and the camera run of "OpenCamera", one frame
// cycle with two policies. Each presented frame is shown with its feature
// dots in "original", drawn into the picture area, written as read to
// "original.avi" and compensated to "adjusted.avi", then a 10 ms key wait.
//
// All that a step changes is in state_ (stabilize/cycle/run_state.h), which a
// checkpoint copies whole: a member that changes from step to step belongs
// there, not beside the policy and the console.
#pragma once

#include <memory>
#include <optional>
#include <ostream>

#include "protocol/run_step.h"
#include "stabilize/cycle/frame_cycle.h"
#include "stabilize/cycle/run_state.h"
#include "stabilize/cycle/working_set.h"
#include "stabilize/precise/precise_cycle.h"

class StabilizationRun : public SteppedRun {
 public:
  // Console lines go to `console`. Without image windows (draw_display
  // false) the display copy and its dots are not made.
  StabilizationRun(const CyclePolicy& policy, std::ostream& console, bool draw_display);

  StepResult step(const Frame* frame, RunCommand command) override;
  // The plain cycle can be put back; the precise one is only stepped in
  // turn.
  bool checkpoint() override;
  void rewind() override;
  void forget_checkpoint() override;

  const WorkingSet& working_set() const { return state_.ws; }

 private:
  void act_on(RunCommand command);

  const CyclePolicy policy_;
  std::ostream& console_;
  std::unique_ptr<PreciseCycle> precise_;  // set when the policy asks for it
  RunState state_;
  std::optional<RunState> checkpoint_;
  // A deep copy of the checkpoint, for the rewind check (rewind_check.h).
  std::optional<RunState> checked_copy_;
};
