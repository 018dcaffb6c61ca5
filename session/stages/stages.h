// The stages a run is made of. The motion stage is the run itself (a
// SteppedRun: the frame cycle, the precise cycle, the marker run, or a replay
// of motion measured in an earlier pass); where its cycle warps as it
// measures, that warp is part of it. Before it may come an input stage (the
// frame the motion stage is given, made from the frame as read); after it
// come
//   a render stage  the frame for "adjusted.avi" from the frame as read and
//                   what the motion stage made of it (the border: black,
//                   fill, crop),
//   observers       that see what became of every frame (the motion report),
// and, for a run of two passes, a path stage that plans from the motion of
// the whole clip where the view of each frame should be. The pipeline
// chooses the stages from a host's plan (session/pipeline.h); the session
// carries them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <ostream>

#include "protocol/run_step.h"
#include "stabilize/border/border_crop.h"

class MotionLog;
class PathStage;
class RenderStage;

// What became of a frame, for the observers.
struct FrameRecord {
  const Frame* frame = nullptr;         // the frame as read, with its index and time stamp
  const StepResult* step = nullptr;     // what the motion stage made of it
  cv::Mat written;                      // what went to "adjusted.avi" (empty: nothing)
  const RenderStage* render = nullptr;  // the stage that made `written`
  const PathStage* path = nullptr;      // the stage that planned its view (null: none)
};

// Where a frame and its planned view lie in the first frame of their shot:
// 2x3 similarities into it from the frame as shot (the camera's path, from
// the motion between frames) and from the planned view (before the crop).
struct PathPose {
  cv::Matx23d measured, planned;
};

// The forward 2x3 matrix a step warped its frame with; the identity for a
// frame written as read.
inline cv::Mat step_motion(const StepResult& step) {
  return step.motion.empty() ? cv::Mat::eye(2, 3, CV_64F) : step.motion;
}

// The event the observers record for a step's frame: a frame whose step
// ended the run without an event of its own is named as the one it ended on.
inline FrameEvent recorded_event(const StepResult& step) {
  return step.end && step.event == FrameEvent::kNone ? FrameEvent::kEnded : step.event;
}

// The readout a render put a rolling shutter's rows back with, for the
// report: given or estimated, and how sure the estimate is (spread, the RMS
// of the estimates of the clip's quarters about it; negative: the motion
// could not tell it, and the readout is 0).
struct ReadoutNote {
  double readout = 0;
  bool estimated = false;
  double spread = 0;
};

class RenderStage {
 public:
  virtual ~RenderStage() = default;
  // A render that puts a rolling shutter's rows back says with what.
  virtual std::optional<ReadoutNote> readout_note() const { return std::nullopt; }
  // Such a render's wobble put out of frame `index` (its corners' largest
  // move back to the middle row's pose, in px; row_warp.h).
  virtual std::optional<double> wobble_px(long /*index*/) const { return std::nullopt; }
  // The frame for "adjusted.avi", made from the frame as read and its step;
  // the image is the stage's own and may change at the next call.
  virtual cv::Mat render(const Frame& frame, const StepResult& step) = 0;
  // How many pixels of that frame show no picture (a black border).
  virtual int64_t black_pixels(const Frame& frame, const StepResult& step) const = 0;
};

// A stage before the motion stage: the frame the motion stage measures,
// made from the frame as read (a rolling shutter's rows put back to the time
// of the frame's middle row). The files still get the frame as read.
class InputStage {
 public:
  virtual ~InputStage() = default;
  // The frame read, as the motion stage is to see it; the image is made
  // anew for each frame.
  virtual cv::Mat prepare(const Frame& frame) = 0;
  // A stage that makes each frame from the one after it too (the motion on
  // to it) sees every frame as it is read, and prepares each one a frame
  // later (the last at the end of the input, without a next).
  virtual bool needs_next_frame() const { return false; }
  virtual void see(const Frame& /*frame*/) {}
  // The source's frames per second, told before the first frame (0: not
  // said).
  virtual void set_frame_rate(double) {}
};

class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  // Every frame the run stepped, in order.
  virtual void observe(const FrameRecord& record) = 0;
};

class PathStage {
 public:
  virtual ~PathStage() = default;
  // Plans the view of every frame from what the analysis pass measured; may
  // say one line on the console.
  virtual void plan(const MotionLog& log, std::ostream& console) = 0;
  // The forward 2x3 matrix that carries frame `index` onto its planned view.
  virtual cv::Mat view_motion(size_t index) const = 0;
  // The part of the view that is scaled back to the frame's size; empty: the
  // whole view.
  virtual CropWindow crop() const = 0;
  // The camera's path and the planned one at frame `index`, for a stage
  // that plans a path of its own; none for one that holds a view.
  virtual std::optional<PathPose> pose(size_t /*index*/) const { return std::nullopt; }
};
