#include "stabilize/path/live_follow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "stabilize/path/crop_choice.h"
#include "stabilize/path/l1_path.h"
#include "stabilize/path/untextured_gaps.h"

namespace {

// A camera that does not say its rate is taken at the rate the runs ask
// their files for.
constexpr double kUnknownRate = 20;

}  // namespace

LiveFollow::LiveFollow(const LiveFollowOptions& options, double fps)
    : options_(options),
      rate_(fps > 0 ? fps : kUnknownRate),
      latency_frames_(std::max(0, static_cast<int>(std::lround(options.latency_s * rate_)))) {}

void LiveFollow::add(const cv::Matx23d& to_previous, MotionKind kind, bool starts_shot) {
  unplanned_.push_back({to_previous, kind, starts_shot});
  if (!path_) return;
  path_->add(to_previous, starts_shot, kind);
  if (live_crop_) live_crop_->add(to_previous, starts_shot, kind);
}

StartingCrop LiveFollow::start(cv::Size size) {
  size_ = size;
  std::vector<cv::Matx23d> motions;
  std::vector<int> shot_starts;
  std::vector<MotionKind> kinds;
  for (size_t t = 0; t < unplanned_.size(); ++t) {
    motions.push_back(unplanned_[t].to_previous);
    kinds.push_back(unplanned_[t].kind);
    if (t > 0 && unplanned_[t].starts_shot) shot_starts.push_back(static_cast<int>(t));
  }
  // The crop is chosen from the motion as the path will have it; the path
  // shares the plain frames' motion itself as the frames are added.
  std::vector<cv::Matx23d> shared = motions;
  share_motion_across_untextured(shared, kinds);
  StartingCrop starting;
  starting.wanted = crop_for_shake(shared, shot_starts, size_, true);
  auto options_at = [this](int width) {
    PathOptions options;
    options.frame_size = size_;
    options.crop_scale = crop_of_width(width, size_).scale;
    return options;
  };
  // The crop is tried on the first window's first shot, as the path will
  // plan its first frame.
  const std::vector<cv::Matx23d> first_shot(
      shared.begin(), shot_starts.empty() ? shared.end() : shared.begin() + shot_starts[0]);
  crop_ = choose_follow_crop(
      options_.crop_ratio, starting.wanted.ratio(), options_.smallest_ratio, size_,
      [&](int width) {
        double violation = 0;
        plan_l1_window(first_shot, {}, options_at(width), violation);
        return violation;
      },
      starting.violation_px);
  starting.crop = crop_;
  path_.emplace(options_at(crop_.width), latency_frames_);
  if (options_.crop_ratio <= 0) {
    // The shake of the last two seconds read counts, or of the latency's
    // frames where they are more.
    const int recent = std::max(latency_frames_ + 1, static_cast<int>(std::lround(2 * rate_)));
    live_crop_.emplace(crop_.scale, options_.smallest_ratio, recent, rate_, size_);
  }
  for (size_t t = 0; t < unplanned_.size(); ++t) {
    const bool starts_shot = t > 0 && unplanned_[t].starts_shot;
    path_->add(motions[t], starts_shot, kinds[t]);
    if (live_crop_) live_crop_->add(motions[t], starts_shot, kinds[t]);
  }
  return starting;
}

LiveView LiveFollow::plan_next() {
  LiveView view;
  // The frame's crop is settled before its view is planned inside it.
  if (live_crop_) {
    view.settled = live_crop_->advance(unplanned_.front().starts_shot);
    if (live_crop_->scale() != crop_.scale) crop_ = crop_of_scale(live_crop_->scale(), size_);
    view.wanted = live_crop_->wanted();
  }
  unplanned_.pop_front();
  path_->set_crop_scale(crop_.scale);
  view.view_to_frame = path_->plan_next();
  view.camera = path_->camera_pose();
  view.crop = crop_;
  return view;
}
