// The step taken ahead of its command. During the key wait after a
// presented frame the session reads the next frame, and its step is taken
// on a worker thread as if no command will come, with the run's console
// held. Once the command is known the step is kept, its lines passed on, or,
// when one came, taken back: the run is put back to its checkpoint and the
// held lines are dropped. One worker takes every step of the session: it is
// started with the first and ends with this object.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "protocol/run_step.h"
#include "session/drivers/held_console.h"
#include "session/host/run_host.h"

class StepAhead {
 public:
  // The step's picture is made ready with host.prepare_picture().
  StepAhead(HeldConsole& console, RunHost& host) : console_(console), host_(host) {}
  ~StepAhead() { finish(); }
  StepAhead(const StepAhead&) = delete;
  StepAhead& operator=(const StepAhead&) = delete;

  // The read of the frame taken ahead: whether it gave a frame, what the
  // source said about it, and its failure.
  struct Read {
    bool got = false;
    std::string notice;
    std::exception_ptr error;
  };

  // What a step taken ahead became once the command is known.
  struct Settled {
    Read read;
    bool kept = false;  // the step stands, with its result or its failure
    StepResult result;
    std::exception_ptr error;
  };

  // True from take() to settle().
  bool taken() const { return taken_.has_value(); }

  // Checkpoints the run, reads the next frame into `frame` with `read`
  // (true: it gave one) and takes the run's step of it on the worker.
  // Nothing is taken where the run cannot be put back. The frame is read but
  // not stepped where the read failed or gave none, where it is not of
  // `size` (the run ends on it in turn), or where no thread can be had.
  void take(SteppedRun& run, const std::function<bool(std::string& notice)>& read,
            const Frame& frame, cv::Size size);

  // Waits for the step taken ahead; when a command came, puts the run back
  // and drops the held lines. Empty when nothing was taken.
  std::optional<Settled> settle(RunCommand command);

  // The kept step's result, its lines passed on after whatever was said
  // since it was taken; throws its failure. Empty where the step was taken
  // back or not taken.
  std::optional<StepResult> keep(Settled& settled);

  // Waits for a step under way, then ends the worker.
  void finish();

 private:
  struct Outcome {
    StepResult result;
    std::exception_ptr error;
  };

  void work();
  Outcome step_now();
  Outcome wait_for_step();

  HeldConsole& console_;
  RunHost& host_;
  std::optional<Read> taken_;  // set while a step is taken ahead
  bool stepping_ = false;      // its step went to the worker

  // The hand-off, one step at a time: the run and frame of the step handed
  // over, and its outcome once the worker has taken it.
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  SteppedRun* run_ = nullptr;
  const Frame* frame_ = nullptr;
  bool handed_over_ = false;
  std::optional<Outcome> outcome_;
  bool ending_ = false;
};
