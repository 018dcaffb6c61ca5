// The process's one thread budget, set once at start-up: the read-ahead
// thread and one encoder thread per output file keep three cores busy (the
// encoders' slice threads work in bursts inside that share), and OpenCV's
// worker pool (warp, tracker) gets the cores that are left, at least one.
// Where none is left its workers would only take turns with the encoders.
//
// Where the process may start only a few threads (RLIMIT_NPROC counts every
// thread of the user; RLIMIT_AS leaves room for a few stacks), every pool is
// sized from what is left, so that no library's worker fails to start: a
// thread that cannot start inside OpenCV's pool or an FFmpeg codec ends the
// process, where fewer threads only make it slower.
#pragma once

// What may be started beside the threads the process has.
struct ThreadLimits {
  int cores = 1;
  int startable = -1;  // threads that may still be started; -1: no limit
};

// The limits of this process now.
ThreadLimits current_thread_limits();

struct ThreadShares {
  int opencv = 1;          // cv::setNumThreads
  int codec = 0;           // each FFmpeg decoder and encoder; 0: FFmpeg's choice (one per core)
  bool overlap_io = true;  // the read-ahead and encoder threads of tavrin-cli
};

// How the startable threads are shared out.
ThreadShares share_threads(const ThreadLimits& limits);

// Sets OpenCV's pool and the codecs' share from the current limits.
void apply_thread_budget();

// The threads an FFmpeg decoder or encoder may use (see ThreadShares::codec).
int codec_threads();
// The slice threads of one swscale conversion of 16-bit frames (0: one per
// core). Under a limit, half a codec's share: an -o run has one encoder
// fewer than the budget counts, and its two conversions (in from the
// decoder, out to the encoder) share what that encoder would have started.
int scaler_threads();
// The threads of one conversion cut into bands (io/banded_conversion.h):
// a few, as each of the two files converts its own frames beside the other;
// under a limit, as many as scaler_threads().
int conversion_bands();
// False when the budget leaves no room for the threads that overlap the
// video I/O with the run.
bool io_threads_affordable();
