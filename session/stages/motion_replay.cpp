/*
 * Answers each step from the log instead of measuring, with the frame's index choosing the entry
 * and the path giving its motion.
 */
#include "session/stages/motion_replay.h"

StepResult MotionReplay::step(const Frame* frame, RunCommand command) {
  StepResult result;
  if (command == RunCommand::kStop) {
    result.end = RunEnd::kEscape;
    return result;
  }
  const std::vector<TrackedFrame>& frames = log_.frames();
  // Past the frames the analysis pass stepped, the run ends as that pass did.
  const long logged = static_cast<long>(frames.size());
  if (!frame || frame->index >= logged) {
    // With 10 frames logged, input that stops after frame 9 reaches 10 and takes the logged end;
    // stopping after frame 6 reaches 7, a plain end of input.
    const long reached = frame ? frame->index : last_index_ + 1;
    result.end = reached >= logged ? log_.end() : RunEnd::kEndOfInput;
    return result;
  }
  last_index_ = frame->index;
  const size_t index = static_cast<size_t>(frame->index);
  const TrackedFrame& tracked = frames[index];
  result.motion = path_.view_motion(index);
  result.event = tracked.event;
  result.features_tracked = tracked.features_tracked;
  result.features_used = tracked.features_used;
  result.disagreement_px = tracked.disagreement_px;
  // Both images stay empty for a frame that was not written.
  if (!tracked.written) return result;
  result.original = frame->pixels;
  result.adjusted = frame->pixels;
  result.wait = KeyWait::kFrame;
  return result;
}
