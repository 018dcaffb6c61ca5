#include "stabilize/path/live_crop.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "stabilize/path/untextured_gaps.h"

namespace {

// The fastest narrowing, in share of the width a second: 0.03 over 2 s,
// too slow to be seen as a zoom.
constexpr double kMostPerSecond = 0.015;
// The narrowing takes a second to reach that speed, and slows down as
// gently before it stops.
constexpr double kEaseSeconds = 1.0;
// A narrowing starts only for at least this much: the estimate of the
// worst frame of the last seconds wavers by a few hundredths, the path
// takes up a little more shake than the crop was chosen for, and a crop
// that crept by every small step would never settle.
constexpr double kLeastStep = 0.025;

}  // namespace

LiveCrop::LiveCrop(double start, double narrowest, int recent, double fps, cv::Size size)
    : narrowest_(std::min(narrowest, start)),
      fps_(fps),
      recent_(std::max(2, recent)),
      size_(size),
      scale_(start),
      target_(start) {}

void LiveCrop::add(const cv::Matx23d& to_previous, bool starts_shot, MotionKind kind) {
  read_.push_back({to_previous, starts_shot, kind});
  while (static_cast<int>(read_.size()) > recent_) read_.pop_front();
  std::vector<cv::Matx23d> motions;
  std::vector<MotionKind> kinds;
  std::vector<int> shot_starts;
  for (size_t t = 0; t < read_.size(); ++t) {
    motions.push_back(read_[t].to_previous);
    kinds.push_back(read_[t].kind);
    if (t > 0 && read_[t].starts_shot) shot_starts.push_back(static_cast<int>(t));
  }
  share_motion_across_untextured(motions, kinds);
  // The frames at both ends of the window have their slow path taken over
  // as few frames as they have beyond them: a pan is not taken for shake.
  const ShakeCrop shake = crop_for_shake(motions, shot_starts, size_, true);
  const double wanted = std::clamp(shake.ratio(), narrowest_, 1.0);
  // While it narrows, any narrower crop is taken on; once settled, only a
  // step worth a zoom.
  const double least = speed_ > 0 || scale_ > target_ ? 0 : kLeastStep;
  if (wanted < target_ - least) {
    target_ = wanted;
    wanted_ = shake;
  }
}

bool LiveCrop::advance(bool starts_shot) {
  if (scale_ <= target_) return false;
  const double left = scale_ - target_;
  const double dt = 1 / fps_, ease = kMostPerSecond / kEaseSeconds;
  // As fast as the ease allows, and no faster than it can stop in the
  // share that is left.
  speed_ = std::min({speed_ + ease * dt, kMostPerSecond, std::sqrt(2 * ease * left)});
  if (starts_shot || speed_ * dt >= left) {
    scale_ = target_;
    speed_ = 0;
    settled_for_ = wanted_;
    return true;
  }
  scale_ -= speed_ * dt;
  return false;
}
