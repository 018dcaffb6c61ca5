// The path of --follow: from the frame-to-frame motion the analysis pass
// measured (session/follow/follow_motion.h), the L1-optimal camera path
// (stabilize/path/l1_path.h), with a fixed crop centred in the view that no
// frame leaves uncovered. Without a chosen crop ratio, the largest one that
// leaves the path room to be smooth is taken from the measured shake, and
// said in one line, for each shot apart when there are cuts (one shot's
// shake does not narrow the others'); a shake that needs more crop than the
// limit is said so, and the crop keeps to the limit. With the fill and a
// chosen ratio, the path keeps inside every frame only the crop the shake
// needs, when that is narrower, and says so. The camera's path and the planned one go
// to the report (pose()).
#pragma once

#include <string>

#include "session/stages/motion_log.h"
#include "stabilize/path/l1_path.h"

class FollowPath : public PathStage {
 public:
  // crop_ratio: the share of the width and height kept; 0: chosen from the
  // shake, never below `smallest_ratio`.
  // filled: the frames around fill what a frame leaves of the crop
  // (--border fill), so a chosen crop need not stay inside every frame.
  static constexpr double kSmallestRatio = 0.8;
  explicit FollowPath(double crop_ratio = 0, double smallest_ratio = kSmallestRatio,
                      bool filled = false)
      : crop_ratio_(crop_ratio), smallest_ratio_(smallest_ratio), filled_(filled) {}

  void plan(const MotionLog& log, std::ostream& console) override;
  cv::Mat view_motion(size_t index) const override;
  // The narrowest crop of the shots; the views of a shot with a wider one
  // are zoomed out so that this crop shows that shot's.
  CropWindow crop() const override { return crop_; }
  std::optional<PathPose> pose(size_t index) const override;

 private:
  struct Shot;
  // Frames [first, end) as a shot of their own; `name` starts its lines.
  Shot plan_shot(int first, int end, std::ostream& console, const std::string& name) const;

  const double crop_ratio_, smallest_ratio_;
  const bool filled_;
  std::vector<cv::Matx23d> to_previous_;
  std::vector<int> shot_starts_;
  cv::Size size_;
  std::vector<cv::Mat> view_motions_;
  std::vector<PathPose> poses_;
  CropWindow crop_;
};
