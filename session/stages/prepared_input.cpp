#include "session/stages/prepared_input.h"

StepResult PreparedInput::step(const Frame* frame, RunCommand command) {
  // A stop ends the run before the frame is looked at.
  if (!frame || command == RunCommand::kStop) return run_->step(frame, command);
  const Frame prepared{input_->prepare(*frame), frame->index, frame->time_s};
  StepResult result = run_->step(&prepared, command);
  if (result.original.data == prepared.pixels.data) result.original = frame->pixels;
  return result;
}

StepResult OneFrameLate::step(const Frame* frame, RunCommand command) {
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
  read_.push_back({frame->pixels.clone(), frame->index, frame->time_s});
  if (read_.size() == 1 && next_ == first_) {
    StepResult waiting;  // the frame waits for the one after it
    waiting.held_back = true;
    waiting.frames_held = 1;
    waiting.wait = KeyWait::kFrame;
    return waiting;
  }
  return step_next();
}

StepResult OneFrameLate::step_next() {
  const Frame& read = read_[static_cast<size_t>(next_ - first_)];
  const Frame prepared{input_->prepare(read), read.index, read.time_s};
  const long given = next_++;
  return as_held_back(run_->step(&prepared, RunCommand::kNone), given);
}

StepResult OneFrameLate::as_held_back(StepResult result, long given) {
  if (!result.held_back) {
    // A run that writes each frame at its own step writes the one given.
    result.held_back = true;
    const bool writes = given >= 0 && !(result.original.empty() && result.adjusted.empty());
    result.written_index = writes ? read_[static_cast<size_t>(given - first_)].index : -1;
    result.written_time_s = writes ? read_[static_cast<size_t>(given - first_)].time_s : -1;
  }
  // first_ counts the frames from the first read, as their indices do.
  const long written = result.written_index;
  if (written >= first_ && written < first_ + static_cast<long>(read_.size())) {
    result.original = read_[static_cast<size_t>(written - first_)].pixels;
    // Frames are written in order: those up to this one are done with.
    while (first_ <= written) {
      read_.pop_front();
      ++first_;
    }
  }
  result.frames_held = static_cast<int>(read_.size());
  return result;
}

std::unique_ptr<SteppedRun> with_input_stage(std::unique_ptr<SteppedRun> run,
                                             std::shared_ptr<InputStage> input) {
  if (input->needs_next_frame()) return std::make_unique<OneFrameLate>(std::move(run), input);
  return std::make_unique<PreparedInput>(std::move(run), input);
}
