#include "session/prepared_input.h"

StepResult PreparedInput::step(const cv::Mat* frame, RunCommand command) {
  // A stop ends the run before the frame is looked at.
  if (!frame || command == RunCommand::kStop) return run_->step(frame, command);
  const cv::Mat prepared = input_->prepare(*frame);
  StepResult result = run_->step(&prepared, command);
  if (result.original.data == prepared.data) result.original = *frame;
  return result;
}
