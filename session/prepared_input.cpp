#include "session/prepared_input.h"

StepResult PreparedInput::step(const cv::Mat* frame, RunCommand command) {
  // A stop ends the run before the frame is looked at.
  if (!frame || command == RunCommand::kStop) return run_->step(frame, command);
  const cv::Mat prepared = input_->prepare(*frame);
  StepResult result = run_->step(&prepared, command);
  if (result.original.data == prepared.data) result.original = *frame;
  return result;
}

StepResult OneFrameLate::step(const cv::Mat* frame, RunCommand command) {
  if (!ending_ && (command == RunCommand::kStop || !frame)) ending_ = command;
  if (ending_) {
    const bool unstepped = next_ < first_ + static_cast<long>(read_.size());
    if (!unstepped) return as_held_back(run_->step(nullptr, *ending_), -1);
    StepResult result = step_next();
    if (!result.end) {
      // The end is given to the run at the next step.
      result.wait = KeyWait::kNone;
      result.wants_frame = false;
    }
    return result;
  }
  input_->see(*frame);
  read_.push_back(frame->clone());
  if (read_.size() == 1 && next_ == first_) {
    StepResult waiting;  // the frame waits for the one after it
    waiting.held_back = true;
    waiting.wait = KeyWait::kFrame;
    return waiting;
  }
  return step_next();
}

StepResult OneFrameLate::step_next() {
  const long given = next_++;
  const cv::Mat prepared = input_->prepare(read_[static_cast<size_t>(given - first_)]);
  return as_held_back(run_->step(&prepared, RunCommand::kNone), given);
}

StepResult OneFrameLate::as_held_back(StepResult result, long given) {
  if (!result.held_back) {
    // A run that writes each frame at its own step writes the one given.
    result.held_back = true;
    result.written_index = result.original.empty() && result.adjusted.empty() ? -1 : given;
  }
  const long written = result.written_index;
  if (written >= first_ && written < first_ + static_cast<long>(read_.size())) {
    result.original = read_[static_cast<size_t>(written - first_)];
    // Frames are written in order: those up to this one are done with.
    while (first_ <= written) {
      read_.pop_front();
      ++first_;
    }
  }
  return result;
}

std::unique_ptr<SteppedRun> with_input_stage(std::unique_ptr<SteppedRun> run,
                                             std::shared_ptr<InputStage> input) {
  if (input->needs_next_frame()) return std::make_unique<OneFrameLate>(std::move(run), input);
  return std::make_unique<PreparedInput>(std::move(run), input);
}
