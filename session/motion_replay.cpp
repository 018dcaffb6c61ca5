/*
 * Pairs each incoming frame with the log entry at the same position and gives it the planned
 * motion.
 */
#include "session/motion_replay.h"

StepResult MotionReplay::step(const cv::Mat* frame, RunCommand command) {
  StepResult result;
  if (command == RunCommand::kStop) {
    result.end = RunEnd::kEscape;
    return result;
  }
  const std::vector<TrackedFrame>& frames = log_.frames();
  if (!frame || next_ >= frames.size()) {
    // A used-up log decides the ending, even when the frame is null too.
    result.end = next_ >= frames.size() ? log_.end() : RunEnd::kEndOfInput;
    return result;
  }
  const size_t index = next_++;
  const TrackedFrame& tracked = frames[index];
  result.motion = path_.view_motion(index);
  result.event = tracked.event;
  result.features_tracked = tracked.features_tracked;
  result.features_used = tracked.features_used;
  result.disagreement_px = tracked.disagreement_px;
  // next_ has already moved on, so an unwritten frame still uses up its entry.
  if (!tracked.written) return result;
  result.original = *frame;
  result.adjusted = *frame;
  result.wait = KeyWait::kFrame;
  return result;
}
