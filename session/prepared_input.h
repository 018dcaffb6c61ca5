// The motion stage of a run with an input stage: the run is given each frame
// as the input stage makes it, and the files get the frame as read. The
// input stage changes from frame to frame, so the run is only stepped in
// turn, never ahead.
#pragma once

#include <memory>

#include "protocol/run_step.h"
#include "session/stages.h"

class PreparedInput : public SteppedRun {
 public:
  PreparedInput(std::unique_ptr<SteppedRun> run, std::shared_ptr<InputStage> input)
      : run_(std::move(run)), input_(std::move(input)) {}

  StepResult step(const cv::Mat* frame, RunCommand command) override;
  void set_frame_rate(double fps) override { run_->set_frame_rate(fps); }

 private:
  std::unique_ptr<SteppedRun> run_;
  std::shared_ptr<InputStage> input_;
};
