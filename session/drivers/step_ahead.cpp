/*
 * Runs a step on a worker thread while the caller waits for a command, then keeps or undoes it.
 * take() checkpoints the run, reads the frame on the calling thread and hands the step over;
 * settle() waits for the outcome and, when a command came, rewinds the run; keep() then releases
 * the held console lines. From the hand-over until the outcome is in, the worker uses the run and
 * the frame without the lock, so the caller must leave both alone.
 */
#include "session/drivers/step_ahead.h"

#include <system_error>
#include <utility>

void StepAhead::take(SteppedRun& run, const std::function<bool(std::string& notice)>& read,
                     const Frame& frame, cv::Size size) {
  if (taken_ || !run.checkpoint()) return;
  Read& taken = taken_.emplace();
  try {
    taken.got = read(taken.notice);
  } catch (...) {
    // Said when the frame would have been read: when the step is settled.
    taken.error = std::current_exception();
  }
  // The read stays in taken_ and stepping_ stays false, so settle() still returns what was read
  // and waits for no worker.
  if (!taken.got || frame.pixels.size() != size) return run.forget_checkpoint();
  // Held before the worker can see the step, so that no line of it gets out before the command is
  // known.
  console_.hold();
  try {
    if (!worker_.joinable()) worker_ = std::thread(&StepAhead::work, this);
  } catch (const std::system_error&) {
    // No thread to be had: the step is taken in turn.
    console_.drop();
    run.forget_checkpoint();
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    run_ = &run;
    frame_ = &frame;
    handed_over_ = true;
  }
  changed_.notify_all();
  stepping_ = true;
}

std::optional<StepAhead::Settled> StepAhead::settle(RunCommand command) {
  if (!taken_) return std::nullopt;
  Settled settled;
  settled.read = std::move(*taken_);
  taken_.reset();
  if (!std::exchange(stepping_, false)) return settled;
  Outcome outcome = wait_for_step();
  SteppedRun& run = *std::exchange(run_, nullptr);
  if (command == RunCommand::kNone) {
    settled.kept = true;
    settled.result = std::move(outcome.result);
    settled.error = outcome.error;
    run.forget_checkpoint();
  } else {
    // The outcome is discarded with the lines, even a failure: the step counts as never taken.
    console_.drop();
    run.rewind();
    run.forget_checkpoint();
  }
  return settled;
}

std::optional<StepResult> StepAhead::keep(Settled& settled) {
  if (!settled.kept) return std::nullopt;
  // Passed on before the rethrow, so that what a failed step said still comes out.
  console_.pass_on();
  if (settled.error) std::rethrow_exception(settled.error);
  return std::move(settled.result);
}

void StepAhead::finish() {
  if (!worker_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  // A step handed over is taken before the worker ends.
  worker_.join();
}

void StepAhead::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return handed_over_ || ending_; });
    if (!handed_over_) return;
    handed_over_ = false;
    lock.unlock();
    Outcome outcome = step_now();
    lock.lock();
    outcome_ = std::move(outcome);
    changed_.notify_all();
  }
}

StepAhead::Outcome StepAhead::step_now() {
  Outcome outcome;
  try {
    outcome.result = run_->step(frame_, RunCommand::kNone);
    if (!outcome.result.picture.empty())
      outcome.result.picture = host_.output().prepare_picture(outcome.result.picture);
  } catch (...) {
    // An exception leaving the thread's function would end the program, so it travels in the
    // outcome to keep().
    outcome.error = std::current_exception();
  }
  return outcome;
}

StepAhead::Outcome StepAhead::wait_for_step() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return outcome_.has_value(); });
  Outcome outcome = std::move(*outcome_);
  outcome_.reset();
  return outcome;
}
