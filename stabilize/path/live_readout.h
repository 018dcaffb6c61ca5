// A rolling shutter's readout for a camera, as its frames come: each frame's
// motion into the one before and its corners are kept for a few frames, and
// each frame's bend (row_warp.h) is taken from the motions around it that
// have come, measured again through the readout (rolling_shutter.h). The
// readout is the one given, or, for auto, 0 until the first frames tell it:
// it is estimated once, from them, and kept.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "stabilize/path/rolling_shutter.h"

class LiveReadout {
 public:
  // `estimate_frames`: how many frames the estimate of auto is made from.
  LiveReadout(const RollingShutter& choice, int estimate_frames);

  // Frame `index` (the next one) with its motion into the frame before;
  // `measured`: measured from the frame just before it. `height`: the
  // frames' height.
  void add(const cv::Matx23d& to_previous, bool measured, const FramePairs& pairs, int height);
  // The estimate of auto, at the frame it was made from the frames before;
  // then none again.
  std::optional<ReadoutEstimate> take_estimate();

  double readout() const { return readout_; }
  bool settled() const { return settled_; }
  // The bend of a frame added (the last few only: an older one is left
  // unbent), from the motions added so far: the latest frame's motion into
  // the next is taken as the one from the frame before. `refit`, when given,
  // gets its motion into the frame before measured again through the
  // readout.
  ReadoutMotion bend(long index, cv::Matx23d* refit = nullptr) const;

 private:
  struct Kept {
    cv::Matx23d to_previous;
    bool measured = false;
    FramePairs pairs;
  };

  const int estimate_frames_;
  bool settled_ = false;
  double readout_ = 0;
  int height_ = 0;
  std::deque<Kept> kept_;  // the last frames, from frame first_
  long first_ = 0;
  std::vector<Kept> first_frames_;  // for the estimate, until it is made
  std::optional<ReadoutEstimate> estimate_;
};
