/*
 * Pairs each frame with the next stored tracking result and warps it if the first pass wrote it.
 * The pairing is by position alone, so the frames must come in the first pass's order.
 */
#include "cli/crop_replay.h"

#include "stabilize/compensation.h"

StepResult CropReplay::step(const cv::Mat* frame, RunCommand command) {
  StepResult result;
  if (command == RunCommand::kStop) {
    result.end = RunEnd::kEscape;
    return result;
  }
  if (!frame || next_ >= frames_.size()) {
    // The stored end counts once all entries are used; input that stops sooner is a plain end.
    result.end = next_ >= frames_.size() ? end_ : RunEnd::kEndOfInput;
    return result;
  }
  const TrackedFrame& tracked = frames_[next_++];
  result.motion = tracked.motion;
  result.event = tracked.event;
  result.features_tracked = tracked.features_tracked;
  result.features_used = tracked.features_used;
  result.disagreement_px = tracked.disagreement_px;
  if (!tracked.written) return result;
  adjusted_.create(frame->size(), frame->type());
  if (crop_.empty())
    compensation_warp(*frame, tracked.motion, adjusted_);  // no rectangle: the border stays black
  else
    crop_warp(*frame, tracked.motion, crop_, adjusted_);
  result.original = *frame;
  result.adjusted = adjusted_;
  result.wait = KeyWait::kFrame;
  return result;
}
