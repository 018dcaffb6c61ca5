// A session as a host drives it: advance() again and again, each time with
// the command that came during the wait the last call asked for, until it
// has ended. One run of one pass (RunSession) or of two (TwoPassSession)
// look alike to the host.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/run_step.h"

// What the host does before it calls advance() again.
struct SessionStep {
  KeyWait wait = KeyWait::kNone;
  std::optional<RunEnd> end;  // set: the session has ended
};

class SteppedSession {
 public:
  virtual ~SteppedSession() = default;

  virtual SessionStep advance(RunCommand command = RunCommand::kNone) = 0;
  // Called by a host that has just begun the wait after a presented frame:
  // the next frame's step may be taken during it (see RunSession).
  virtual void step_ahead() {}

  virtual bool ended() const = 0;
  virtual std::optional<RunEnd> end() const = 0;
  // True when a file of the run could not be created or was not written
  // completely.
  virtual bool outputs_incomplete() const = 0;
  // The frames read so far by the pass under way.
  virtual long frames_read() const = 0;
  // True once the run has made its files.
  virtual bool made_files() const = 0;
  // The source's frame count; 0 when it does not know (a camera).
  virtual long frame_count() const = 0;
  // The console lines, as they were said, that tell why the run ended
  // before the end of its input or did not start (a failure, a file that
  // could not be made or written, a refusal, no frame); empty otherwise.
  virtual std::vector<std::string> end_lines() const = 0;
};
