/*
 * Turns each frame read into one step. A stop or the end of input ends the run before anything is
 * measured; otherwise the measurer takes the frame, and the kind of motion it reports picks the
 * step's event. Frames must come in order, since each motion leads into the frame before.
 */
#include "session/follow/follow_motion.h"

StepResult FollowMotion::step(const Frame* frame, RunCommand command) {
  StepResult result;
  if (command == RunCommand::kStop) {
    result.end = RunEnd::kEscape;
    return result;
  }
  if (!frame) {
    result.end = RunEnd::kEndOfInput;
    return result;
  }
  const long index = frame->index;
  const cv::Mat& image = frame->pixels;
  const FrameMotion measured = measure_.measure(image);
  result.motion = cv::Mat(measured.to_previous).clone();
  result.features_tracked = measured.tracked;
  result.features_used = measured.used;
  switch (measured.kind) {
    case MotionKind::kFirst: result.event = FrameEvent::kReference; break;
    case MotionKind::kMeasured: result.event = FrameEvent::kWarped; break;
    case MotionKind::kCut:
      result.event = FrameEvent::kReference;
      console_ << "frame " << index << ": a cut, a new shot starts" << std::endl;
      break;
    case MotionKind::kUntextured:
      result.event = FrameEvent::kUntrusted;
      console_ << "frame " << index << ": too little texture, it moves as the frames before it"
               << std::endl;
      break;
  }
  // Both images share the frame's pixels, unwarped: this pass changes nothing in the picture.
  result.original = image;
  result.adjusted = image;
  result.wait = KeyWait::kFrame;
  return result;
}
