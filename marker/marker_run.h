// The marker run of "Marker deshake", written once against a RunHost: a video
// file is played frame by frame, the four blue markers of every frame are
// found, and once the user has pressed 'a' every frame with four markers is
// warped so that its markers return to those of the frame where 'a' came.
// Returns only when the run has ended and everything it opened is closed.
#pragma once

#include "io/run_host.h"
#include "stabilize/stabilization_run.h"

// kCancelled: the file dialog was cancelled; kUnreadable: no camera, or the
// file gave no frame; kEndOfInput: the file ran out of frames; kEscape:
// Escape after an adjusted frame, or a stop request.
RunEnd marker_run(RunHost& host);
