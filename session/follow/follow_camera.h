// The motion stage of camera --follow, a run of one pass: each frame's motion
// into the one before is measured as the file run's analysis pass measures
// it (session/follow/follow_motion.h), and the frame is held until `latency` frames
// after it have been read; then its view is planned over the window of the
// frames known (stabilize/path/live_follow.h) and it goes to both files, in
// order, with the motion onto that view. The crop is the one asked for, kept
// for the run, or is chosen from the shake of the first window and narrows
// slowly where stronger shake comes, with one line each time it settles.
// The report sees the path through path_stage(). At the end (the source's,
// or a stop) every frame still held is planned and written: every frame
// read is written, none twice.
#pragma once

#include <deque>
#include <optional>
#include <ostream>

#include "session/follow/follow_motion.h"
#include "session/follow/live_path_stage.h"
#include "stabilize/border/border_crop.h"
#include "stabilize/path/live_follow.h"

class FollowCamera : public SteppedRun {
 public:
  // latency_s: how far ahead of the written frame the path sees, in
  // seconds of the camera's frames; crop_ratio: the share of the width and
  // height kept, 0: chosen from the shake, never below `smallest_ratio`;
  // precise: each motion held to a keyframe, as the file run's.
  FollowCamera(std::ostream& console, double latency_s, double crop_ratio, bool precise = false,
               double smallest_ratio = 0.8);

  void set_frame_rate(double fps) override { frame_rate_ = fps; }
  StepResult step(const Frame* frame, RunCommand command) override;

  // The crop of the frame written last: empty until the first window has
  // been seen.
  const CropWindow* crop() const { return &crop_; }
  // The camera's path and the planned view of the frame written last, for
  // the observers.
  const PathStage* path_stage() const { return &path_stage_; }

 private:
  struct Held {
    Frame frame;  // as read
    StepResult measured;
  };

  // Says the latency, once, at the first frame.
  void start();
  // Chooses the crop from the frames held and starts the path with them.
  void start_path();
  // The step that writes the oldest frame held.
  StepResult write_oldest();

  std::ostream& console_;
  const LiveFollowOptions options_;
  double frame_rate_ = 0;
  FollowMotion measure_;
  std::optional<LiveFollow> plan_;  // from the first step, at the camera's rate
  std::deque<Held> held_;
  Held written_;  // the frame of the last step, kept until the next
  cv::Size size_;
  CropWindow crop_;
  LivePathStage path_stage_;
  std::optional<RunEnd> ending_;
};
