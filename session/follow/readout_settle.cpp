/*
 * Settles the readout and then rewrites the log in place: the readout is the one given or an
 * estimate from the log's motions, and code that reads the log afterwards gets the refitted
 * motions.
 */
#include "session/follow/readout_settle.h"

#include "session/follow/readout_line.h"
#include "session/follow/readout_render.h"

ReadoutNote settle_readout(const RollingShutter& shutter, MotionLog& log,
                           const std::vector<FramePairs>& pairs, std::ostream& console) {
  const std::vector<TrackedFrame>& frames = log.frames();
  std::vector<cv::Matx23d> to_previous;
  for (const TrackedFrame& frame : frames) to_previous.push_back(cv::Matx23d(frame.motion));
  const std::vector<bool> measured = measured_from_frame_before(log);
  const int height = log.frame_size().height;
  ReadoutNote note;
  note.readout = shutter.readout;
  if (shutter.estimate) {
    const ReadoutEstimate estimate = estimate_readout(to_previous, measured, pairs, height);
    say_readout(console, estimate);
    note.readout = estimate.readout;
    note.estimated = true;
    // A spread of -1 marks an estimate that could not tell.
    note.spread = estimate.told ? estimate.spread : -1;
  }
  const double readout = note.readout;
  if (readout <= 0) return note;
  const std::vector<cv::Matx23d> refit =
      readout_refit(to_previous, measured, pairs, height, readout);
  // A motion not measured from the frame just before keeps its logged value.
  for (size_t t = 0; t < refit.size(); ++t)
    if (measured[t]) log.set_motion(t, cv::Mat(refit[t]).clone());
  return note;
}
