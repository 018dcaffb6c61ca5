// The crop --follow needs for the shake it measured: the share of the width
// and height a follower of the smoothed camera path would keep so that no
// frame leaves it uncovered. The file run takes it from the whole clip, the
// camera run from its first window.
#pragma once

#include <algorithm>
#include <opencv2/core.hpp>
#include <vector>

// Each frame into the first frame of its shot (the camera's path), from
// to_previous[t], which maps frame t into frame t - 1, and the frames that
// start a new shot.
std::vector<cv::Matx23d> camera_path(const std::vector<cv::Matx23d>& to_previous,
                                     const std::vector<int>& shot_starts);

// to_previous[t] maps frame t into frame t - 1; `shot_starts` are the
// frames that start a new shot. The shake is each shot's path minus its own
// slow path (a Gaussian of 8 frames), at the frame's corners.
// `symmetric`: each frame's slow path is taken over as many frames after it
// as before it, for a few frames whose ends are not the clip's (the camera's
// first window): a pan is then not taken for shake where the frames beyond
// one end are missing.
// The share of the width and of the height kept; 0 or less where the shake
// moves the frame across more than that side has.
struct ShakeCrop {
  double width = 1, height = 1;
  double ratio() const { return std::min(width, height); }
};
ShakeCrop crop_for_shake(const std::vector<cv::Matx23d>& to_previous,
                         const std::vector<int>& shot_starts, cv::Size size,
                         bool symmetric = false);

// The largest change of scale the shake brings, as a share (0.02: 2 %): each
// shot's path's scale against its own slow path (the same Gaussian of 8
// frames). The planned view may scale that far to take it out.
double scale_shake(const std::vector<cv::Matx23d>& to_previous,
                   const std::vector<int>& shot_starts);
