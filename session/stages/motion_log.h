// What the analysis pass of a run of two passes keeps of every frame it
// stepped: whether it was written, the motion it was warped with and what
// the report says of it; and how the pass ended. The render pass replays it
// (session/stages/motion_replay.h).
#pragma once

#include <vector>

#include "session/stages/stages.h"

struct TrackedFrame {
  bool written = false;  // presented and written by the analysis pass
  cv::Mat motion;        // the forward 2x3 matrix (the identity if unwarped)
  FrameEvent event = FrameEvent::kNone;
  int features_tracked = 0, features_used = 0;
  double disagreement_px = -1;
};

class MotionLog : public FrameObserver {
 public:
  void observe(const FrameRecord& record) override;

  const std::vector<TrackedFrame>& frames() const { return frames_; }
  cv::Size frame_size() const { return frame_size_; }
  // The bytes of one frame as read (its size, channels and depth).
  size_t frame_bytes() const { return frame_bytes_; }
  // The motion of every written frame, in order.
  std::vector<cv::Mat> written_motions() const;

  // Frame `index`'s motion measured again (a rolling shutter's refit).
  void set_motion(size_t index, const cv::Mat& motion) { frames_.at(index).motion = motion; }

  RunEnd end() const { return end_; }
  void set_end(RunEnd end) { end_ = end; }

 private:
  std::vector<TrackedFrame> frames_;
  cv::Size frame_size_;
  size_t frame_bytes_ = 0;
  RunEnd end_ = RunEnd::kEndOfInput;
};
