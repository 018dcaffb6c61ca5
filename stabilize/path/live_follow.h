// The plan of camera --follow as the frames come, a run of one pass: each
// frame waits until the frames of the latency after it are known. Once the
// first frames after the first number the latency, the crop is chosen from
// their shake (the ratio asked for, or the one that shake needs; see
// crop_choice.h) and the path starts with them (live_path.h); then every
// frame is planned in order, with the frames after it known, inside a crop
// that narrows slowly where stronger shake comes (live_crop.h), unless a
// ratio was asked for. Only the frames not yet planned are kept.
#pragma once

#include <deque>
#include <opencv2/core.hpp>
#include <optional>

#include "stabilize/border/border_crop.h"
#include "stabilize/path/frame_motion.h"
#include "stabilize/path/live_crop.h"
#include "stabilize/path/live_path.h"
#include "stabilize/path/shake_crop.h"

struct LiveFollowOptions {
  double latency_s = 1;  // how far ahead of a frame its plan sees, in seconds
  // The share of the width and height kept; 0: chosen from the shake, never
  // below smallest_ratio.
  double crop_ratio = 0;
  double smallest_ratio = 0.8;
};

// The crop the path started with: chosen from the first frames' shake
// (`wanted`), and the pixels by which a path in it left its frames.
struct StartingCrop {
  CropWindow crop;
  ShakeCrop wanted;
  double violation_px = 0;
};

// A frame planned.
struct LiveView {
  // The 2x3 similarity from its planned view (before the crop is scaled
  // back) into the frame as read.
  cv::Matx23d view_to_frame;
  // The frame into the first frame of its shot (the camera's path).
  cv::Matx23d camera;
  // The crop it is planned inside; `settled`: that crop has just reached the
  // narrower one the shake of the last frames needs (`wanted`).
  CropWindow crop;
  bool settled = false;
  ShakeCrop wanted;
};

class LiveFollow {
 public:
  // fps: the camera's frames per second; 0: it does not say, and the rate
  // the runs ask their files for is taken.
  LiveFollow(const LiveFollowOptions& options, double fps);

  // The frames per second the plan counts with, and the latency in frames.
  double rate() const { return rate_; }
  int latency_frames() const { return latency_frames_; }

  // The next frame read: its motion into the one before it, how that was
  // found, and whether a new shot starts with it (a cut; never the first
  // frame).
  void add(const cv::Matx23d& to_previous, MotionKind kind, bool starts_shot);
  // Frames added and not yet planned.
  int pending() const { return static_cast<int>(unplanned_.size()); }
  // The path has started.
  bool started() const { return path_.has_value(); }
  // The path should start: the frames after the first number the latency.
  bool due() const { return !started() && pending() > latency_frames_; }
  // Chooses the crop for frames of `size` from the frames added so far, and
  // starts the path with them; also at the end of a shorter input.
  StartingCrop start(cv::Size size);
  // The oldest frame not yet planned has its look-ahead.
  bool ready() const { return path_ && path_->ready(); }
  // Plans the oldest frame not yet planned (once started; at the end, with
  // the frames known after it).
  LiveView plan_next();

 private:
  struct Unplanned {
    cv::Matx23d to_previous;
    MotionKind kind;
    bool starts_shot;
  };

  const LiveFollowOptions options_;
  const double rate_;
  const int latency_frames_;
  cv::Size size_;
  std::deque<Unplanned> unplanned_;
  std::optional<LivePath> path_;
  std::optional<LiveCrop> live_crop_;  // none with a crop asked for
  CropWindow crop_;
};
