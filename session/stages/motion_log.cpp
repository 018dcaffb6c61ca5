/*
 * Keeps what the second pass needs from each step; an empty adjusted frame marks one that was not
 * written.
 */
#include "session/stages/motion_log.h"

void MotionLog::observe(const FrameRecord& record) {
  const cv::Mat& input = record.frame->pixels;
  frame_size_ = input.size();
  frame_bytes_ = input.total() * input.elemSize();
  const StepResult& step = *record.step;
  // The motion is cloned because copying a cv::Mat shares its data.
  frames_.push_back({!step.adjusted.empty(), step_motion(step).clone(), recorded_event(step),
                     step.features_tracked, step.features_used, step.disagreement_px});
}

std::vector<cv::Mat> MotionLog::written_motions() const {
  std::vector<cv::Mat> motions;
  for (const TrackedFrame& frame : frames_)
    if (frame.written) motions.push_back(frame.motion);
  // These matrices share their data with the log.
  return motions;
}
