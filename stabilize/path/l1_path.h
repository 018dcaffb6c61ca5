// The planned camera path of --follow: from the motion between consecutive
// frames, the update of every frame (where its view is taken from the frame)
// such that the view's path through the scene is made of still,
// constant-speed and constant-acceleration stretches, as a camera operator
// moves. The path minimises the weighted L1 norms of its first, second and
// third differences and of the update's distance from a target (the frame
// as shot, or the shot's own path smoothed; it keeps the path on the
// intended one, not merely inside the frame),
// subject to the crop staying inside every frame, as a linear program.
//
// Coordinates: pixel centres; the crop is centred on ((W - 1) / 2, (H - 1) / 2)
// and keeps `crop_scale` of the width and the height. A long clip is solved
// in overlapping windows, each starting from the frames the last one fixed,
// so time and memory grow linearly with its length.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

struct PathWeights {
  double stay = 1;                           // |update - target|: the intended path
  double speed = 1, accel = 10, jerk = 100;  // first, second, third differences
};

struct PathOptions {
  cv::Size frame_size;
  double crop_scale = 0.9;  // kept share of the width (and of the height)
  PathWeights weights;
  int window = 150;  // frames per linear program
  int overlap = 50;  // frames of a window solved again by the next
  // How far the update may turn (its b part) and scale (its a part, which a
  // turn of a few degrees hardly moves): the output keeps one scale.
  double max_turn = 0.1, max_scale = 0.003;
  // The update is pulled towards the one that would show the shot's own
  // path smoothed by a Gaussian of this many frames (0: towards the frame
  // as shot), so that the pull brings no shake back into the path.
  // Two and a half frames: the pull then follows the intended motion
  // closely and leaves most of the hand's tremor to the smoothness terms.
  double target_sigma = 2.5;
};

struct PlannedPath {
  // Per frame: the 2x3 similarity from the planned view (before the crop is
  // scaled back) into the frame as read. Empty when there were no frames.
  std::vector<cv::Matx23d> view_to_frame;
  // Pixels, summed over the frames, by which the crop could not be kept
  // inside its frame (0: no black pixel anywhere).
  double crop_violation_px = 0;
};

// to_previous[t] maps frame t into frame t - 1 (to_previous[0] is not used).
// A shot boundary is given by `shot_starts` (frames that start a new shot; the
// path is planned for each shot apart).
PlannedPath plan_l1_path(const std::vector<cv::Matx23d>& to_previous,
                         const std::vector<int>& shot_starts, const PathOptions& options);

// One window of a path planned as the frames come (a live camera): the
// frames of one shot, to_previous[t] mapping frame t into frame t - 1
// (to_previous[0] is not used), the first `held.size()` of them held at the
// updates already planned for them (view_to_frame, as in PlannedPath), so
// the path goes on from them without a jump. Returns the view_to_frame of
// every frame of the window, and adds to crop_violation_px as plan_l1_path
// does. Keeps the crop inside every frame where that can be done at all.
std::vector<cv::Matx23d> plan_l1_window(const std::vector<cv::Matx23d>& to_previous,
                                        const std::vector<cv::Matx23d>& held,
                                        const PathOptions& options, double& crop_violation_px);
