// The marker run of "Marker deshake" as an object a host steps frame by
// frame: every frame is shown in "projector_marker" and its four blue
// markers are searched; until the user starts it with 'a' every frame waits
// at a prompt; from the frame where 'a' came, every frame with four markers
// is warped so that its markers return to that frame's, written to
// "adjusted.avi", shown in "projector_adjust", and followed by a 10 ms key
// wait. Frames with four markers go, dotted, to "original.avi" from the
// first frame on.
#pragma once

#include <ostream>
#include <vector>

#include "protocol/run_step.h"

class MarkerRun : public SteppedRun {
 public:
  explicit MarkerRun(std::ostream& console) : console_(console) {}

  StepResult step(const Frame* frame, RunCommand command) override;

 private:
  // The part of a frame's step after its prompt (if any) was answered.
  void finish_frame(StepResult& result);

  std::ostream& console_;
  bool started_ = false;
  bool at_prompt_ = false;
  std::vector<cv::Point> reference_;
  cv::Mat working_;   // the frame as read, on 8 bits: searched, shown, saved as "init.jpg"
  cv::Mat marked_;    // the frame with its marker dots
  cv::Mat adjusted_;  // the marked frame warped onto the reference markers
};
