#include "session/follow_camera.h"

#include <cmath>
#include <iomanip>
#include <opencv2/imgproc.hpp>

#include "session/follow_crop.h"
#include "stabilize/path/shake_crop.h"
#include "stabilize/path/untextured_gaps.h"

namespace {

// A camera that does not say its rate is taken at the rate the runs ask
// their files for.
constexpr double kUnknownRate = 20;

}  // namespace

FollowCamera::FollowCamera(std::ostream& console, double latency_s, double crop_ratio, bool precise,
                           double smallest_ratio)
    : console_(console),
      latency_s_(latency_s),
      crop_ratio_(crop_ratio),
      smallest_ratio_(smallest_ratio),
      measure_(console, precise) {}

void FollowCamera::start() {
  started_ = true;
  const double rate = frame_rate_ > 0 ? frame_rate_ : kUnknownRate;
  latency_frames_ = std::max(0, static_cast<int>(std::lround(latency_s_ * rate)));
  console_ << std::fixed << std::setprecision(2) << "follow: the camera's path is planned "
           << latency_frames_ / rate << " s ahead (" << latency_frames_ << " frames at " << rate
           << " frames per second): each frame is written once the " << latency_frames_
           << " frames after it are read" << std::endl;
  console_.unsetf(std::ios::fixed);
  console_ << std::setprecision(6);
}

StepResult FollowCamera::step(const Frame* frame, RunCommand command) {
  if (!started_) start();
  if (!ending_ && (command == RunCommand::kStop || !frame))
    ending_ = command == RunCommand::kStop ? RunEnd::kEscape : RunEnd::kEndOfInput;
  if (ending_) {
    // Every frame still held is planned with the frames after it and
    // written, one a step, before the run ends.
    StepResult result;
    if (held_.empty()) {
      result.end = *ending_;
      return result;
    }
    if (!path_) start_path();
    result = write_oldest();
    result.wait = KeyWait::kNone;
    result.wants_frame = false;
    return result;
  }
  StepResult measured = measure_.step(frame, RunCommand::kNone);
  // The frame is held as a copy: the source may reuse its pixels.
  measured.original = cv::Mat();
  measured.adjusted = cv::Mat();
  if (size_.empty()) size_ = frame->pixels.size();
  const bool starts_shot = frame->index > 0 && measured.event == FrameEvent::kReference;
  held_.push_back({{frame->pixels.clone(), frame->index, frame->time_s}, measured});
  if (path_) {
    path_->add(cv::Matx23d(measured.motion), starts_shot, motion_kind(measured.event));
    if (live_crop_)
      live_crop_->add(cv::Matx23d(measured.motion), starts_shot, motion_kind(measured.event));
  } else if (static_cast<int>(held_.size()) > latency_frames_)
    start_path();
  if (path_ && path_->ready()) return write_oldest();
  StepResult waiting;  // the frame waits for the frames after it
  waiting.held_back = true;
  waiting.frames_held = static_cast<int>(held_.size());
  waiting.wait = KeyWait::kFrame;
  return waiting;
}

void FollowCamera::start_path() {
  std::vector<cv::Matx23d> motions;
  std::vector<int> shot_starts;
  std::vector<MotionKind> kinds;
  for (size_t t = 0; t < held_.size(); ++t) {
    motions.push_back(cv::Matx23d(held_[t].measured.motion));
    kinds.push_back(motion_kind(held_[t].measured.event));
    if (t > 0 && held_[t].measured.event == FrameEvent::kReference)
      shot_starts.push_back(static_cast<int>(t));
  }
  // The crop is chosen from the motion as the path will have it; the path
  // shares the plain frames' motion itself as the frames are added.
  std::vector<cv::Matx23d> shared = motions;
  share_motion_across_untextured(shared, kinds);
  const ShakeCrop wanted = crop_for_shake(shared, shot_starts, size_, true);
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
  double violation_px = 0;
  crop_ = choose_follow_crop(
      crop_ratio_, wanted.ratio(), smallest_ratio_, size_,
      [&](int width) {
        double violation = 0;
        plan_l1_window(first_shot, {}, options_at(width), violation);
        return violation;
      },
      violation_px);
  say_follow_crop(console_, crop_, crop_ratio_ > 0, wanted, size_, violation_px);
  path_stage_.set_crop(crop_);
  path_.emplace(options_at(crop_.width), latency_frames_);
  if (crop_ratio_ <= 0) {
    // The shake of the last two seconds read counts, or of the latency's
    // frames where they are more.
    const double rate = frame_rate_ > 0 ? frame_rate_ : kUnknownRate;
    const int recent = std::max(latency_frames_ + 1, static_cast<int>(std::lround(2 * rate)));
    live_crop_.emplace(crop_.scale, smallest_ratio_, recent, rate, size_);
  }
  for (size_t t = 0; t < held_.size(); ++t) {
    const bool starts_shot = t > 0 && held_[t].measured.event == FrameEvent::kReference;
    path_->add(motions[t], starts_shot, kinds[t]);
    if (live_crop_) live_crop_->add(motions[t], starts_shot, kinds[t]);
  }
}

void FollowCamera::follow_shake(bool starts_shot, long index) {
  if (!live_crop_) return;
  const bool settled = live_crop_->advance(starts_shot);
  if (live_crop_->scale() != crop_.scale) crop_ = crop_of_scale(live_crop_->scale(), size_);
  if (settled)
    say_follow_crop(console_, crop_, false, live_crop_->wanted(), size_, 0,
                    "from frame " + std::to_string(index));
}

StepResult FollowCamera::write_oldest() {
  // The frame's crop is settled before its view is planned inside it.
  const long index = held_.front().frame.index;
  follow_shake(index > 0 && held_.front().measured.event == FrameEvent::kReference, index);
  path_->set_crop_scale(crop_.scale);
  path_stage_.set_crop(crop_);
  const cv::Matx23d view_to_frame = path_->plan_next();
  written_ = std::move(held_.front());
  held_.pop_front();
  StepResult result = written_.measured;
  cv::Mat forward;
  cv::invertAffineTransform(cv::Mat(view_to_frame), forward);
  result.motion = forward;
  result.original = written_.frame.pixels;
  result.adjusted = written_.frame.pixels;
  result.held_back = true;
  result.written_index = written_.frame.index;
  result.written_time_s = written_.frame.time_s;
  result.frames_held = static_cast<int>(held_.size());
  path_stage_.planned(static_cast<size_t>(result.written_index), path_->camera_pose(),
                      view_to_frame);
  result.wait = KeyWait::kFrame;
  return result;
}
