#include "session/follow/follow_path.h"

#include <iomanip>
#include <opencv2/imgproc.hpp>

#include "session/follow/follow_crop.h"
#include "session/follow/follow_motion.h"
#include "stabilize/path/shake_crop.h"
#include "stabilize/path/similarity.h"
#include "stabilize/path/untextured_gaps.h"

namespace {

PlannedPath solve(const std::vector<cv::Matx23d>& to_previous, const std::vector<int>& shot_starts,
                  cv::Size size, int width) {
  PathOptions options;
  options.frame_size = size;
  options.crop_scale = crop_of_width(width, size).scale;
  // The view may scale as far as the shake does, so that a shake in scale
  // is taken out as a shift is; the output keeps one scale otherwise.
  options.max_scale += scale_shake(to_previous, shot_starts);
  return plan_l1_path(to_previous, shot_starts, options);
}

// A view zoomed out about the frame's centre by `k`: the narrowest crop of
// the run, scaled back, then shows what a crop k times as wide shows.
cv::Mat zoomed_out(const cv::Mat& forward, double k, cv::Size size) {
  const double cx = (size.width - 1) / 2.0, cy = (size.height - 1) / 2.0;
  const cv::Matx33d zoom(k, 0, cx - k * cx, 0, k, cy - k * cy, 0, 0, 1);
  const cv::Mat_<double> m = forward;
  const cv::Matx33d composed =
      zoom * cv::Matx33d(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1);
  return (cv::Mat_<double>(2, 3) << composed(0, 0), composed(0, 1), composed(0, 2), composed(1, 0),
          composed(1, 1), composed(1, 2));
}

}  // namespace

// One shot's path at the crop its own shake needs (or the one asked for).
struct FollowPath::Shot {
  int first = 0, end = 0;
  CropWindow crop;
  PlannedPath path;
};

FollowPath::Shot FollowPath::plan_shot(int first, int end, std::ostream& console,
                                       const std::string& name) const {
  Shot shot;
  shot.first = first;
  shot.end = end;
  const std::vector<cv::Matx23d> to_previous(to_previous_.begin() + first,
                                             to_previous_.begin() + end);
  // The second frame of the clip starts the shot's path afresh, as in the
  // whole clip's.
  std::vector<int> starts;
  for (int t : shot_starts_)
    if (t > first && t < end) starts.push_back(t - first);
  const ShakeCrop wanted = crop_for_shake(to_previous, starts, size_);
  double violation_px = 0;
  shot.crop = choose_follow_crop(
      crop_ratio_, wanted.ratio(), smallest_ratio_, size_,
      [&](int width) {
        shot.path = solve(to_previous, starts, size_, width);
        return shot.path.crop_violation_px;
      },
      violation_px);
  say_follow_crop(console, shot.crop, crop_ratio_ > 0, wanted, size_, violation_px, name);
  return shot;
}

void FollowPath::plan(const MotionLog& log, std::ostream& console) {
  size_ = log.frame_size();
  const std::vector<TrackedFrame>& frames = log.frames();
  std::vector<MotionKind> kinds;
  for (size_t t = 0; t < frames.size(); ++t) {
    to_previous_.push_back(cv::Matx23d(frames[t].motion));
    const FrameEvent event = frames[t].event;
    if (t > 0 && event == FrameEvent::kReference) shot_starts_.push_back(static_cast<int>(t));
    kinds.push_back(motion_kind(event));
  }
  share_motion_across_untextured(to_previous_, kinds);
  if (frames.empty()) return;
  const std::vector<cv::Matx23d> camera = camera_path(to_previous_, shot_starts_);
  // A crop asked for holds for the whole clip. Chosen from the shake, each
  // shot gets the crop its own shake needs: the cut hides the change.
  std::vector<Shot> shots;
  const int n = static_cast<int>(frames.size());
  // The cuts: a new shot after the second frame (the first two frames are
  // apart in every clip).
  std::vector<int> bounds = {0};
  for (int t : shot_starts_)
    if (t > 1) bounds.push_back(t);
  bounds.push_back(n);
  if (crop_ratio_ > 0 || bounds.size() == 2) {
    Shot whole;
    whole.end = n;
    double violation_px = 0;
    const ShakeCrop wanted = crop_for_shake(to_previous_, shot_starts_, size_);
    whole.crop = choose_follow_crop(
        crop_ratio_, wanted.ratio(), smallest_ratio_, size_,
        [&](int width) {
          whole.path = solve(to_previous_, shot_starts_, size_, width);
          return whole.path.crop_violation_px;
        },
        violation_px);
    // With the fill, the path needs to keep inside every frame only the
    // crop its shake needs: the frames around fill the rest of the one asked
    // for.
    bool filled_room = false;
    if (crop_ratio_ > 0 && filled_) {
      PlannedPath room;
      double room_violation_px = 0;
      const CropWindow shake_crop = choose_follow_crop(
          0, wanted.ratio(), smallest_ratio_, size_,
          [&](int width) {
            room = solve(to_previous_, shot_starts_, size_, width);
            return room.crop_violation_px;
          },
          room_violation_px);
      if (shake_crop.width < whole.crop.width) {
        whole.path = std::move(room);
        // The crop asked for is kept, and no shake is left for it.
        ShakeCrop kept;
        kept.width = kept.height = whole.crop.scale;
        say_follow_crop(console, whole.crop, true, kept, size_, 0);
        console << std::fixed << std::setprecision(2) << "follow: the path keeps a crop of "
                << shake_crop.scale << " inside every frame; the frames around fill the rest"
                << std::endl;
        console.unsetf(std::ios::fixed);
        console << std::setprecision(6);
        filled_room = true;
      }
    }
    if (!filled_room)
      say_follow_crop(console, whole.crop, crop_ratio_ > 0, wanted, size_, violation_px);
    shots.push_back(std::move(whole));
  } else {
    for (size_t s = 0; s + 1 < bounds.size(); ++s)
      shots.push_back(plan_shot(
          bounds[s], bounds[s + 1], console,
          "frames " + std::to_string(bounds[s]) + " to " + std::to_string(bounds[s + 1] - 1)));
  }
  // One crop window for the render: the narrowest; a shot with a wider one
  // has its views zoomed out to match.
  crop_ = shots.front().crop;
  for (const Shot& shot : shots)
    if (shot.crop.width < crop_.width) crop_ = shot.crop;
  for (const Shot& shot : shots) {
    const double k = crop_.scale / shot.crop.scale;
    for (size_t u = 0; u < shot.path.view_to_frame.size(); ++u) {
      const size_t t = shot.first + u;
      const cv::Matx23d& m = shot.path.view_to_frame[u];
      cv::Mat forward;
      cv::invertAffineTransform(cv::Mat(m), forward);
      view_motions_.push_back(k < 1 ? zoomed_out(forward, k, size_) : forward);
      poses_.push_back({camera[t], compose(camera[t], m)});
    }
  }
}

std::optional<PathPose> FollowPath::pose(size_t index) const {
  if (index >= poses_.size()) return std::nullopt;
  return poses_[index];
}

cv::Mat FollowPath::view_motion(size_t index) const { return view_motions_.at(index); }
