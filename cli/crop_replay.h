// The second pass of --border crop: the first pass tracked every frame and
// kept what became of it; this run hands the same frames to the same files,
// each warped once through its motion and the crop, without tracking again.
// It ends where the first pass ended, and the way it did.
#pragma once

#include <vector>

#include "io/run_step.h"
#include "stabilize/border_crop.h"

struct TrackedFrame {
  bool written = false;  // presented and written by the first pass
  cv::Mat motion;        // the forward 2x3 matrix (the identity if unwarped)
  FrameEvent event = FrameEvent::kNone;
  int features_tracked = 0, features_used = 0;
  double disagreement_px = -1;
};

class CropReplay : public SteppedRun {
 public:
  CropReplay(std::vector<TrackedFrame> frames, RunEnd end, const CropWindow& crop)
      : frames_(std::move(frames)), end_(end), crop_(crop) {}

  StepResult step(const cv::Mat* frame, RunCommand command) override;

 private:
  std::vector<TrackedFrame> frames_;
  RunEnd end_;
  CropWindow crop_;
  size_t next_ = 0;
  cv::Mat adjusted_;
};
