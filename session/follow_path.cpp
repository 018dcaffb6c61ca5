/*
 * Plans the whole clip at once from the analysis log. plan() gathers motions and shot starts,
 * picks a crop by solving the path at one width after another, and keeps a pose and an inverse
 * view motion per frame. It appends without clearing, so it belongs before the lookups, once per
 * object.
 */
#include "session/follow_path.h"

#include <opencv2/imgproc.hpp>

#include "session/follow_crop.h"
#include "session/follow_motion.h"
#include "stabilize/path/shake_crop.h"
#include "stabilize/path/similarity.h"
#include "stabilize/path/untextured_gaps.h"

PlannedPath FollowPath::solve(int width) const {
  PathOptions options;
  options.frame_size = size_;
  options.crop_scale = crop_of_width(width, size_).scale;
  return plan_l1_path(to_previous_, shot_starts_, options);
}

void FollowPath::plan(const MotionLog& log, std::ostream& console) {
  size_ = log.frame_size();
  const std::vector<TrackedFrame>& frames = log.frames();
  std::vector<MotionKind> kinds;
  for (size_t t = 0; t < frames.size(); ++t) {
    to_previous_.push_back(cv::Matx23d(frames[t].motion));
    const FrameEvent event = frames[t].event;
    if (t > 0 && event == FrameEvent::kReference) shot_starts_.push_back(static_cast<int>(t));
    kinds.push_back(motion_kind(event));
  }
  // Must come before camera_path(), crop_for_shake() and solve(), which all read the shared
  // motions.
  share_motion_across_untextured(to_previous_, kinds);
  if (frames.empty()) return;
  // What the shake needs, and what is kept.
  const std::vector<cv::Matx23d> camera = camera_path(to_previous_, shot_starts_);
  const ShakeCrop wanted = crop_for_shake(to_previous_, shot_starts_, size_);
  PlannedPath path;
  double violation_px = 0;
  crop_ = choose_follow_crop(
      crop_ratio_, wanted.ratio(), smallest_ratio_, size_,
      [&](int width) {
        // Each try overwrites path, and the last width tried is the one returned, so path fits
        // crop_: in a 1000 px frame, a miss at 900 solves 890 next.
        path = solve(width);
        return path.crop_violation_px;
      },
      violation_px);
  say_follow_crop(console, crop_, crop_ratio_ > 0, wanted, size_, violation_px);
  for (size_t t = 0; t < path.view_to_frame.size(); ++t) {
    const cv::Matx23d& m = path.view_to_frame[t];
    cv::Mat forward;
    cv::invertAffineTransform(cv::Mat(m), forward);
    view_motions_.push_back(forward);
    poses_.push_back({camera[t], compose(camera[t], m)});
  }
}

std::optional<PathPose> FollowPath::pose(size_t index) const {
  if (index >= poses_.size()) return std::nullopt;
  return poses_[index];
}

// Throws past the end, where pose() gives nullopt.
cv::Mat FollowPath::view_motion(size_t index) const { return view_motions_.at(index); }
