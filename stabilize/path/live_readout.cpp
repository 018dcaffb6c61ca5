#include "stabilize/path/live_readout.h"

#include <algorithm>

namespace {

// The frames a bend is fitted from: the frame, the two before it and the
// two after it where they have come. Frames further away move the refit of
// its motions by far less than a pixel.
constexpr long kReach = 2;
// The frames kept: a held frame (camera --follow) may be bent well after it
// came.
constexpr size_t kKept = 600;

}  // namespace

LiveReadout::LiveReadout(const RollingShutter& choice, int estimate_frames)
    : estimate_frames_(std::max(3, estimate_frames)),
      settled_(!choice.estimate),
      readout_(choice.estimate ? 0 : choice.readout) {}

void LiveReadout::add(const cv::Matx23d& to_previous, bool measured, const FramePairs& pairs,
                      int height) {
  height_ = height;
  kept_.push_back({to_previous, measured, pairs});
  if (kept_.size() > kKept) {
    kept_.pop_front();
    ++first_;
  }
  if (settled_) return;
  first_frames_.push_back(kept_.back());
  if (static_cast<int>(first_frames_.size()) < estimate_frames_) return;
  std::vector<cv::Matx23d> motions;
  std::vector<bool> measures;
  std::vector<FramePairs> corners;
  for (const Kept& k : first_frames_) {
    motions.push_back(k.to_previous);
    measures.push_back(k.measured);
    corners.push_back(k.pairs);
  }
  estimate_ = estimate_readout(motions, measures, corners, height_);
  readout_ = estimate_->readout;
  settled_ = true;
  first_frames_.clear();
  first_frames_.shrink_to_fit();
}

std::optional<ReadoutEstimate> LiveReadout::take_estimate() {
  std::optional<ReadoutEstimate> estimate = estimate_;
  estimate_.reset();
  return estimate;
}

ReadoutMotion LiveReadout::bend(long index, cv::Matx23d* refit) const {
  const long last = first_ + static_cast<long>(kept_.size()) - 1;
  if (index < first_ || index > last) return {};
  const long from = std::max(first_, index - kReach), to = std::min(last, index + kReach);
  std::vector<cv::Matx23d> motions;
  std::vector<bool> measured;
  std::vector<FramePairs> pairs;
  for (long t = from; t <= to; ++t) {
    const Kept& k = kept_[static_cast<size_t>(t - first_)];
    motions.push_back(k.to_previous);
    // The window's first frame is measured from none of its frames.
    measured.push_back(t > from && k.measured);
    pairs.push_back(k.pairs);
  }
  const size_t at = static_cast<size_t>(index - from);
  if (readout_ > 0) motions = readout_refit(motions, measured, pairs, height_, readout_);
  if (refit) *refit = motions[at];
  return readout_motions(motions, measured, readout_)[at];
}
