/*
 * Advances the marker run one call at a time, its state held in started_ and at_prompt_. A step
 * that takes a new frame fills working_ and marked_; before the start it then stops at the prompt,
 * and the next call finishes that same frame from those buffers. finish_frame searches the
 * markers, takes the reference once, and warps only when there is one. A host must therefore
 * answer a prompt before it passes the next frame.
 */
#include "marker/marker_run.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "marker/find_markers.h"
#include "marker/tsr_matrix.h"
#include "stabilize/warp/compensation.h"

namespace {

bool has_four_markers(const std::vector<cv::Point>& markers) {
  return std::none_of(markers.begin(), markers.end(),
                      [](const cv::Point& p) { return p == cv::Point(0, 0); });
}

// Full green at the frame's own depth.
void draw_marker_dots(cv::Mat& frame, const std::vector<cv::Point>& markers) {
  const double green = frame.depth() == CV_16U ? 65535 : 255;
  for (const cv::Point& p : markers)
    cv::circle(frame, p, 3, cv::Scalar(0, green, 0, 0), cv::FILLED, cv::LINE_8, 0);
}

}  // namespace

StepResult MarkerRun::step(const Frame* input, RunCommand command) {
  const cv::Mat* frame = input ? &input->pixels : nullptr;
  StepResult result;
  // Stop is tested before the prompt, so a frame still waiting there is dropped unfinished.
  if (command == RunCommand::kStop) {
    result.end = RunEnd::kEscape;
    return result;
  }
  // This call only answers the prompt and ignores its input. Without the start command the waiting
  // frame is finished all the same, and the next one prompts again.
  if (at_prompt_) {
    at_prompt_ = false;
    if (command == RunCommand::kStartAdjusting) {
      console_ << "start capture..." << std::endl;
      started_ = true;
    }
    finish_frame(result);
    return result;
  }
  if (!frame) {
    console_ << "end.." << std::endl;
    result.end = RunEnd::kEndOfInput;
    return result;
  }

  // The markers are searched on 8 bits, also in a deeper frame (its high
  // byte, rounded); the deeper frame itself is what is warped and written.
  if (frame->depth() == CV_16U)
    frame->convertTo(working_, CV_8U, 1.0 / 257);
  else
    frame->copyTo(working_);
  frame->copyTo(marked_);
  result.shown.emplace_back("projector_marker", working_);
  if (!started_) {
    console_ << "please adjusted the image to be projected.....  press 'a'  to start" << std::endl;
    at_prompt_ = true;
    result.wait = KeyWait::kPrompt;
    result.wants_frame = false;
    return result;
  }
  finish_frame(result);
  return result;
}

void MarkerRun::finish_frame(StepResult& result) {
  std::vector<cv::Point> current;
  // The reference is taken at the frame where 'a' was pressed, whichever
  // prompt that was.
  if (started_ && reference_.empty()) {
    console_ << "finding the 1st markers from the frame_camera" << std::endl;
    reference_ = find_markers(working_, console_);
    current = reference_;
    result.saved_name = "init.jpg";
    result.saved = working_;
  } else {
    current = find_markers(working_, console_);
  }
  // find_markers gives (0,0) for an empty quadrant, so two of them leave 4 - 2 = 2 tracked.
  result.features_tracked =
      4 - static_cast<int>(std::count(current.begin(), current.end(), cv::Point(0, 0)));
  if (!has_four_markers(current)) {
    result.event = FrameEvent::kSkipped;
    return;
  }
  result.event = FrameEvent::kUnwarped;

  draw_marker_dots(marked_, current);
  result.shown.emplace_back("projector_marker", marked_);
  result.shown.emplace_back("binary_marker", working_);
  result.original = marked_;
  // reference_ is still empty before the start, so such a frame ends here, dotted but unwarped.
  if (reference_.size() != 4) return;

  // Maps current onto reference: markers that all lie 10 pixels to the right of it give tx = -10,
  // without rotation or scaling.
  const cv::Mat correction = get_tsr_matrix(current, reference_, console_);
  adjusted_.create(marked_.size(), marked_.type());
  compensation_warp(marked_, correction, adjusted_);
  result.adjusted = adjusted_;
  result.motion = correction;
  result.features_used = 4;
  result.event = FrameEvent::kWarped;
  result.shown.emplace_back("projector_adjust", adjusted_);
  result.wait = KeyWait::kFrame;
}
