#include "stabilize/path/keyframe_motion.h"

#include "stabilize/cycle/working_set.h"
#include "stabilize/precise/feature_tracks.h"
#include "stabilize/precise/robust_similarity.h"

namespace {

constexpr int kKeyframeCorners = 400;
constexpr int kCornersForKeyframe = 40;
// The check holds a frame when this many corners, and this share of those in
// view, agree with its estimate.
constexpr int kAgreeing = 30;
constexpr double kAgreeingShare = 0.2;
// Fewer of the keyframe's corners than this share are in view: the view
// moved on, and the frame becomes the next keyframe.
constexpr double kCornersLeft = 0.5;

cv::Mat grey_of(const cv::Mat& frame) {
  cv::Mat grey;
  if (frame.channels() == 3)
    grey_for_tracking(frame, grey);
  else
    grey = frame;
  return grey;
}

}  // namespace

bool KeyframeMotion::take_keyframe(const cv::Mat& grey) {
  const std::vector<cv::Point2f> corners = find_corners(grey, kKeyframeCorners);
  if (static_cast<int>(corners.size()) < kCornersForKeyframe) {
    pose_ = cv::Mat();
    return false;
  }
  keyframe_.take(grey, corners);
  keyframe_corners_ = static_cast<int>(corners.size());
  pose_ = cv::Mat::eye(2, 3, CV_64F);
  return true;
}

FrameMotion KeyframeMotion::measure(const cv::Mat& frame) {
  FrameMotion result = frame_to_frame_.measure(frame);
  const cv::Mat grey = grey_of(frame);
  if (result.kind != MotionKind::kMeasured || pose_.empty()) {
    take_keyframe(grey);
    return result;
  }
  const cv::Mat guess = compose_motions(pose_, cv::Mat(result.to_previous));
  const ReferenceCheck check = check_against_reference(keyframe_, grey, guess, Search::kNear);
  const bool held = !check.motion.empty() && check.agreeing >= kAgreeing &&
                    check.agreeing >= kAgreeingShare * check.usable;
  const cv::Mat pose = held ? check.motion : guess;
  if (held) {
    keyframe_.judge(check);
    result.to_previous = cv::Matx23d(compose_motions(invert_motion(pose_), pose));
    result.used = check.agreeing;
  }
  if (!held || check.usable < kCornersLeft * keyframe_corners_)
    take_keyframe(grey);
  else
    pose_ = pose;
  return result;
}
