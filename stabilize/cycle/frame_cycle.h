// The one frame cycle of both stabilization runs: copy and grey conversion,
// detection or tracking, the reference step, dots and displacement test, the
// motion estimate and the compensation warp, then the end-of-cycle swap.
// Where the camera run and the file run differ, the cycle follows a policy.
#pragma once

#include <opencv2/core.hpp>
#include <ostream>

#include "stabilize/cycle/working_set.h"

// What differs between the runs of one frame cycle. Every field is off
// unless the run's policy (file_run_policy, camera_run_policy, the options
// of tavrin-cli) sets it.
struct CyclePolicy {
  // File run: features the tracker lost move to (0, 0). Camera run: they keep
  // whatever position the tracker gave them.
  bool zero_lost_features = false;
  // File run: a feature failing the displacement test is erased from the
  // index list for good, with a console line. Camera run: it is left out of
  // this frame's estimate only.
  bool erase_failed_features = false;
  // Camera run: a failed estimate drops the frame and starts a new
  // detection with a new reference. File run: it ends the run.
  bool recover_from_failed_estimate = false;
  // Camera run: the 49-pixel border of every warped frame is blackened.
  bool blank_border = false;
  // tavrin-cli --recover: every estimate is checked and corrected against
  // the reference frame's grey image (reference_registration.h). Where the
  // file run would end (no feature left, no transform) or an estimate does
  // not hold, the frame is registered against the reference image, features
  // are detected anew on it and placed in the reference by that, and the
  // frame is warped: the run goes on with the reference's view. A frame that
  // cannot be registered is said so and written as read.
  bool recover_lost_view = false;
  // tavrin-cli --precise: the motion is measured by the precise cycle
  // (precise_cycle.h) in place of this one; the outputs stay as they are.
  bool precise = false;
};

CyclePolicy file_run_policy();
CyclePolicy camera_run_policy();

enum class CycleOutcome {
  kPresent,  // show and write the frame, then raise the frame counter
  kDrop,     // the frame is neither shown nor written; the run goes on
  kEndRun,   // a failure exit: the frame is neither shown nor written
};

CycleOutcome run_frame_cycle(WorkingSet& ws, const cv::Mat& frame, const CyclePolicy& policy,
                             std::ostream& console);
