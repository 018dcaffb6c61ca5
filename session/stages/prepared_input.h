// The motion stage of a run with an input stage: the run is given each frame
// as the input stage makes it, and the files and the render get the frame as
// read. The input stage changes from frame to frame, so the run is only
// stepped in turn, never ahead.
//
// A stage that needs the frame after each one (InputStage::needs_next_frame)
// holds each frame back until the next has been read, and at the end (of the
// input, or a stop) steps the frame still held before the run ends. Its
// frames are written as held back, each with the frame as read, its index
// and time stamp; so are those of a run that holds frames back itself
// (camera --follow).
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "protocol/run_step.h"
#include "session/stages/stages.h"

// A run given its frames through an input stage.
class InputStageRun : public SteppedRun {
 public:
  InputStageRun(std::unique_ptr<SteppedRun> run, std::shared_ptr<InputStage> input)
      : run_(std::move(run)), input_(std::move(input)) {}

  void set_frame_rate(double fps) override {
    input_->set_frame_rate(fps);
    run_->set_frame_rate(fps);
  }

 protected:
  std::unique_ptr<SteppedRun> run_;
  std::shared_ptr<InputStage> input_;
};

class PreparedInput : public InputStageRun {
 public:
  using InputStageRun::InputStageRun;
  StepResult step(const Frame* frame, RunCommand command) override;
};

class OneFrameLate : public InputStageRun {
 public:
  using InputStageRun::InputStageRun;
  StepResult step(const Frame* frame, RunCommand command) override;

 private:
  // The run's step of the next frame read that it has not had.
  StepResult step_next();
  // The step as the host is to write it: the frame it writes as read.
  StepResult as_held_back(StepResult result, long given);

  // Copies of the frames read and not yet written (the source may reuse
  // its pixels), from frame first_; the run has had those before next_.
  std::deque<Frame> read_;
  long first_ = 0, next_ = 0;
  std::optional<RunCommand> ending_;  // the stop, or kNone at the end of the input
};

// The run given its frames through the input stage.
std::unique_ptr<SteppedRun> with_input_stage(std::unique_ptr<SteppedRun> run,
                                             std::shared_ptr<InputStage> input);
