// The crop of a live run (camera --follow) as the shake comes: it starts at
// the crop chosen from the first window and narrows where the shake of the
// last frames read needs a narrower one, slowly and eased in and out, so
// that the zoom it makes is not seen. It never widens again: the shake that
// narrowed it may come back, and a zoom out and in again would show. A cut
// hides the change, so there the crop takes the narrower one at once.
#pragma once

#include <deque>
#include <opencv2/core.hpp>

#include "stabilize/path/frame_motion.h"
#include "stabilize/path/shake_crop.h"

class LiveCrop {
 public:
  // start: the share of the width and height kept at first; narrowest: the
  // limit; `recent`: the frames read whose shake counts; fps: the camera's.
  LiveCrop(double start, double narrowest, int recent, double fps, cv::Size size);

  // A frame read: its motion into the one before it, as the path has it.
  void add(const cv::Matx23d& to_previous, bool starts_shot, MotionKind kind);
  // The next frame written (`starts_shot`: a cut): the crop moves one frame
  // on towards the narrower one. True when it has just reached it.
  bool advance(bool starts_shot);

  // The share kept for the frame written last.
  double scale() const { return scale_; }
  // What the shake of the last frames read needs (shake_crop.h), when the
  // crop narrowed to it last.
  const ShakeCrop& wanted() const { return settled_for_; }

 private:
  struct Read {
    cv::Matx23d to_previous;
    bool starts_shot;
    MotionKind kind;
  };

  const double narrowest_, fps_;
  const int recent_;
  const cv::Size size_;
  std::deque<Read> read_;
  double scale_, target_;
  double speed_ = 0;  // of the narrowing, in share a second
  ShakeCrop wanted_, settled_for_;
};
