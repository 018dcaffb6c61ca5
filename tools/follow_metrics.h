// How well a run followed a moving camera's intended path (tools/
// moving_camera.h), measured from its output frames alone, so any
// stabilizer's output can be measured the same way. Each output frame is
// registered onto the intended view (an affine map, by ECC on a reduced
// copy), and from those maps:
//   jitter     RMS, over frames and a 16 x 9 grid of output points, of where
//              the intended view shows each point, minus that place's
//              low-passed path (Gaussian, fps / 6 frames): any slow offset
//              or zoom is accepted, shake is not
//   path       RMS of the low-passed place minus its mean over the clip: how
//              far the slow path strays from the intended one
//   lag        frames by which the output trails the intended path
//              (positive: behind), fitted along the intended image speed
//   stability  the share of the low-frequency energy (the 2nd to 6th FFT
//              bins, DC left out) in the output's accumulated translation
//              and rotation; the lower of the two
//   view       the share of the intended view's area the output shows
//              (1 / its zoom), the smallest over frames
//   black      the largest share of black pixels in one frame
//   distortion the smallest ratio of the two stretches of a frame's fitted map
//   residual   RMS, over frames and a 32 x 18 grid of the intended view, of
//              how far each point lies in the output (followed there by
//              optical flow) from where the best similarity of the frame
//              puts it: what no whole-frame warp takes out, such as the
//              bend and wobble of a rolling shutter
#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <ostream>
#include <vector>

#include "tools/moving_camera.h"

struct FollowFigures {
  int frames = 0;
  double jitter_px = 0, path_px = 0, lag_frames = 0;
  double stability = 0, view_share = 0, black_share = 0, distortion = 1;
  double scale_spread = 0;  // largest minus smallest zoom over frames
  int black_frames = 0;     // frames with a black pixel
  double residual_px = 0;   // 0 where not measured (from maps alone)
};

// From the maps (intended view into output) and each frame's black share.
FollowFigures follow_figures(const MovingCamera& camera,
                             const std::vector<cv::Matx23d>& intended_to_output,
                             const std::vector<double>& black_share);

// The shake of the input itself, as a run that did nothing would score.
FollowFigures input_figures(const MovingCamera& camera);

// Registers every output frame onto the intended view and measures it.
// `output(i)` gives frame i; an empty Mat ends the clip.
FollowFigures measure_follow(const MovingCamera& camera, const std::function<cv::Mat(int)>& output);

// The share of pixels of a frame that are black (every channel at most 3).
double black_share(const cv::Mat& frame, int* count = nullptr);

void print_figures(const FollowFigures& f, std::ostream& out);

// A smoother that knows the true motion: the camera's path as shot (its
// intended path and the shake) smoothed by a Gaussian whose gain is one half
// at `half_gain_frames` (a period, in frames), the output showing that
// smoothed path. The jitter a stabilizer could reach without any error of
// measurement, against which a run's is judged.
FollowFigures smoothed_truth_figures(const MovingCamera& camera, double half_gain_frames = 30);

// The standard deviation, in frames, of the Gaussian whose gain is one half
// at a period of `frames`.
double half_gain_sigma(double frames);

// Real footage shaken by known transforms (make-clip shake): each output
// frame registered onto the unshaken original's frame, and how much shake
// is left in those maps. The maps are low-passed within each shot (the
// frames between two cuts) alone.
struct FootageFigures {
  int frames = 0, measured = 0;         // frames read, and those with a picture to register
  double jitter_px = 0;                 // RMS over the measured frames and the grid
  std::vector<double> frame_jitter_px;  // RMS over the grid, per frame
  double view_share = 1;                // the smallest share of the original's area shown
};

// `maps[t]` takes the original's frame t into the output's; a `plain`
// frame (next to no picture) is left out.
FootageFigures footage_figures(const std::vector<cv::Matx23d>& maps, const std::vector<bool>& plain,
                               cv::Size size, double fps, const std::vector<int>& cuts);

// Registers every output frame onto the original's; `original(i)` and
// `output(i)` give frame i, an empty Mat ends the clip.
FootageFigures measure_footage(const std::function<cv::Mat(int)>& original,
                               const std::function<cv::Mat(int)>& output, double fps,
                               const std::vector<int>& cuts);
