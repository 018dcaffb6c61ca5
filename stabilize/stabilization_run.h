// The two stabilization runs, written once against a RunHost: the file run
// of "OpenVideo" and the camera run of "OpenCamera". Each returns only when
// the run has ended and everything it opened is closed.
#pragma once

#include "io/run_host.h"

enum class RunEnd {
  kCancelled,   // the file dialog was cancelled: nothing was opened
  kUnreadable,  // the source could not be opened or gave no frame
  kEndOfInput,  // the source ran out of frames
  kEscape,      // Escape (or a stop request) after a presented frame
  kFailure,     // a failure exit: no feature left, no transform, size change
};

RunEnd file_run(RunHost& host);
RunEnd camera_run(RunHost& host);
