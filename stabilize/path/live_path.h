// The camera path of a live run (camera --follow), planned as the frames
// come. A frame's update is planned once `lookahead` frames after it are
// known: the L1 path (l1_path.h) over a window from the last few frames
// already planned, held fixed so the path goes on from them without a jump,
// to the newest frame known. The window slides one frame at a time, so each
// frame is planned with the same look-ahead, and only the window is kept. A
// frame whose shot ends (a cut) or whose run ends before its look-ahead is
// planned from the frames its shot has. Frames too plain to measure take
// their neighbours' motion as in a file (untextured_gaps.h), while none of
// them is planned yet.
#pragma once

#include <deque>
#include <opencv2/core.hpp>

#include "stabilize/path/frame_motion.h"
#include "stabilize/path/l1_path.h"

class LivePath {
 public:
  LivePath(const PathOptions& options, int lookahead) : options_(options), lookahead_(lookahead) {}

  // The next frame: its motion into the frame before it; `starts_shot`: a
  // new shot starts with it (the first frame always does); `kind`: how the
  // motion was found.
  void add(const cv::Matx23d& to_previous, bool starts_shot,
           MotionKind kind = MotionKind::kMeasured);
  // Frames added and not yet planned.
  int pending() const { return static_cast<int>(frames_.size() - next_); }
  // The oldest frame not yet planned has its look-ahead.
  bool ready() const { return pending() > lookahead_; }
  // Plans the oldest frame not yet planned, with what is known after it:
  // the 2x3 similarity from its planned view into the frame as read.
  cv::Matx23d plan_next();
  // The frame planned last as shot: the 2x3 similarity from it into the
  // first frame of its shot (the camera's path, with the plain frames'
  // motion shared as the path has it).
  const cv::Matx23d& camera_pose() const { return camera_; }

  // The crop of the frames planned from now on (a live crop narrows as the
  // shake grows): a narrower one is kept inside the frames planned before.
  void set_crop_scale(double scale) { options_.crop_scale = scale; }

  // Pixels, summed over the windows, by which the crop could not be kept
  // inside its frame (0: no black pixel anywhere).
  double crop_violation_px() const { return violation_px_; }

 private:
  struct Frame {
    cv::Matx23d to_previous;
    bool starts_shot = false;
    MotionKind kind = MotionKind::kMeasured;
    cv::Matx23d planned;  // set once planned
  };

  PathOptions options_;
  const int lookahead_;
  // The frames of the window: a few planned ones, then those to plan.
  std::deque<Frame> frames_;
  size_t next_ = 0;  // the first not yet planned
  double violation_px_ = 0;
  cv::Matx23d camera_ = cv::Matx23d(1, 0, 0, 0, 1, 0);
};
