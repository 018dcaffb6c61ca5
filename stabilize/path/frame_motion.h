// The motion of --follow between consecutive frames: a similarity
// (translation, rotation, scale) from each frame into the one before it.
// Corners of the previous frame are followed into this one and back (a
// corner that does not land where it started is dropped), and the pairs are
// fitted by the precise tracker's robust similarity (RANSAC, then a weighted
// refinement); a frame that does not follow from the one before is a cut
// (kCut). Where something large moves on its own (a face in close-up), the
// largest agreement may be its motion: the next one the corners show is
// taken instead when its corners lie around it, farther out, as the scene
// lies around a subject; the corners of the motion not taken are not
// followed on. Large frames are measured on a reduced copy, which keeps the
// accuracy and makes the analysis pass cheap. A frame with too little
// texture is never measured from: the next frame with texture is measured
// from the last one before it, across the plain frames between.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "stabilize/precise/picture_change.h"

enum class MotionKind {
  // The first frame of the clip, or the first with texture after plain
  // frames at its start: nothing before it to measure from.
  kFirst,
  // Measured from the frame before it, or, after plain frames, from the
  // last frame with texture before them: then it spans them all.
  kMeasured,
  // A new shot starts here: too few corners agree, or only a small share of
  // them while the picture changed too (stabilize/precise/picture_change.h).
  kCut,
  kUntextured,  // too few corners to measure: the motion is the last one measured
};

struct FrameMotion {
  cv::Matx23d to_previous = cv::Matx23d(1, 0, 0, 0, 1, 0);  // this frame into the one before
  MotionKind kind = MotionKind::kFirst;
  int tracked = 0, used = 0;  // corners followed, and those the fit agreed with
  // With keep_pairs: the corners the fit agreed with, in this frame and in
  // the one measured from, in the full frame's pixels.
  std::vector<cv::Point2f> here, there;
};

class InterFrameMotion {
 public:
  // Frames wider than this are measured on a copy reduced to it.
  explicit InterFrameMotion(int measure_width = 640) : measure_width_(measure_width) {}

  // Keep the agreeing corners of every measured frame (a rolling shutter's
  // readout is fitted from them).
  void keep_pairs(bool keep) { keep_pairs_ = keep; }

  FrameMotion measure(const cv::Mat& frame);

 private:
  // Follows the corners of the last frame with texture into this one;
  // returns those that came through and agree with the motion measured.
  // picture_changed: its picture changed well beyond the frames of late.
  std::vector<cv::Point2f> track(const std::vector<cv::Mat>& pyramid, bool picture_changed,
                                 FrameMotion& result);

  int measure_width_;
  bool keep_pairs_ = false;
  long frames_ = 0;
  // The reduced grey copy of the last frame with texture, its grey-level
  // histogram and its corners; empty: none yet.
  cv::Mat previous_, previous_tones_;
  std::vector<cv::Mat> previous_pyramid_;
  std::vector<cv::Point2f> previous_corners_;
  double factor_ = 1;  // reduced / full
  cv::Matx23d last_measured_ = cv::Matx23d(1, 0, 0, 0, 1, 0);
  PictureChange change_;  // between measured frames
};
