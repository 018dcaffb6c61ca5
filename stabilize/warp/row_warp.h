// The warp of a rolling-shutter frame: its rows were read one after another,
// row y at readout (y / (H - 1) - 0.5) frame times from its middle row, so
// each row saw the scene from the camera's pose at its own time. The warp
// takes every output pixel from the row whose own pose, brought back to the
// middle row's, puts it there, and then through the frame's forward map
// onto the output: one bilinear interpolation for both.
#pragma once

#include <opencv2/core.hpp>

// How the camera moved across one frame's readout, as 3x3 maps of the
// frame's pixels minus the identity (their bottom rows zero): `before`
// takes a pixel one frame time back, `after` one frame time on. A row at
// time d frames from the middle row saw the scene moved by (I + after)^d
// (d > 0) or (I + before)^-d (d < 0), fractional powers of the motion
// between frames.
struct ReadoutMotion {
  cv::Matx33d before = cv::Matx33d::zeros(), after = cv::Matx33d::zeros();
  double readout = 0;  // the readout as a share of the frame time; 0: none
};

// Where, in the frame as read, the point `middle` of the frame as its middle
// row saw it lies (the inverse of the readout's bend, found in a few steps,
// each row's time taken from its estimate).
cv::Point2d read_position(const ReadoutMotion& motion, int height, cv::Point2d middle);

// The other way: the point of the frame as read at `read`, in the frame as
// its middle row saw it.
cv::Point2d middle_position(const ReadoutMotion& motion, int height, cv::Point2d read);

// The wobble the readout bends a frame with: the largest move, in px, of a
// corner of the frame as read to where its middle row saw it (0 without a
// readout). The corners lie in the first and last rows, the farthest in time
// from the middle one.
double readout_wobble_px(const ReadoutMotion& motion, cv::Size size);

// Warps `frame` (8-bit, 1 or 3 channels) into `output` (the frame's size
// and type): the output pixel u shows the frame as its middle row saw it at
// forward^-1 (u), read from the row that saw it; black where that lies
// beyond the frame, as the compensation warp. Returns how many output
// pixels are not made of the frame's own pixels alone.
// With `nearest_edge`, beyond the frame is its nearest edge pixel instead:
// for a frame that is measured, not shown, where a black edge that follows
// the bend would give corners of its own.
int64_t readout_warp(const cv::Mat& frame, const cv::Matx23d& forward, const ReadoutMotion& motion,
                     cv::Mat& output, bool nearest_edge = false);

// True when every output pixel of that warp is made of the frame's own
// pixels (checked along the output's edges, every few pixels and at the
// corners: the map is smooth).
bool readout_covers(const cv::Matx23d& forward, const ReadoutMotion& motion, cv::Size size);
