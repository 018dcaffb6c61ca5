#include "stabilize/path/live_path.h"

#include "stabilize/path/similarity.h"
#include "stabilize/path/untextured_gaps.h"

namespace {

// Planned frames held before the window: as many as the path's third
// difference reaches back, so the seam is as smooth as the rest.
constexpr size_t kHeld = 3;

}  // namespace

void LivePath::add(const cv::Matx23d& to_previous, bool starts_shot, MotionKind kind) {
  frames_.push_back({to_previous, starts_shot || frames_.empty(), kind, cv::Matx23d()});
  if (kind != MotionKind::kMeasured || frames_.back().starts_shot) return;
  // A frame with texture after plain ones was measured across them: its
  // motion is shared evenly among them and it. Plain frames planned already
  // (a run longer than the look-ahead) keep theirs, and so does it.
  const size_t last = frames_.size() - 1;
  size_t begin = last;
  while (begin > 0 && frames_[begin - 1].kind == MotionKind::kUntextured) --begin;
  if (begin == last || begin < next_) return;
  const cv::Matx23d step = similarity_root(to_previous, static_cast<int>(last - begin + 1));
  for (size_t t = begin; t <= last; ++t) frames_[t].to_previous = step;
}

cv::Matx23d LivePath::plan_next() {
  // The window: from the held frames of this shot to the last known frame
  // of this shot.
  size_t first = next_;
  while (first > 0 && next_ - first < kHeld && !frames_[first].starts_shot) --first;
  size_t end = next_ + 1;
  while (end < frames_.size() && !frames_[end].starts_shot) ++end;
  std::vector<cv::Matx23d> to_previous, held;
  for (size_t t = first; t < end; ++t) to_previous.push_back(frames_[t].to_previous);
  for (size_t t = first; t < next_; ++t) held.push_back(frames_[t].planned);
  const std::vector<cv::Matx23d> solved =
      plan_l1_window(to_previous, held, options_, violation_px_);
  // Without a solution (the solver gave up) the frame keeps its view as shot.
  const cv::Matx23d planned =
      solved.empty() ? cv::Matx23d(1, 0, 0, 0, 1, 0) : solved.at(next_ - first);
  const Frame& frame = frames_[next_];
  camera_ = frame.starts_shot ? cv::Matx23d(1, 0, 0, 0, 1, 0) : compose(camera_, frame.to_previous);
  frames_[next_++].planned = planned;
  while (next_ > kHeld) {
    frames_.pop_front();
    --next_;
  }
  return planned;
}
