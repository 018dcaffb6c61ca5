/*
 * Delays each camera frame until enough later frames are known to plan its view, then writes it.
 * step() measures a frame, queues a copy in held_ and adds its motion to plan_; once the plan is
 * ready, the same step also writes the oldest frame through write_oldest(). The queue and the plan
 * must advance together, one entry a frame, because the next planned view is taken to belong to
 * the front of the queue. After a stop or the end of input the queue is drained before the end is
 * reported.
 */
#include "session/follow/follow_camera.h"

#include <iomanip>
#include <opencv2/imgproc.hpp>

#include "session/follow/follow_crop.h"

FollowCamera::FollowCamera(std::ostream& console, double latency_s, double crop_ratio, bool precise,
                           double smallest_ratio)
    : console_(console),
      options_{latency_s, crop_ratio, smallest_ratio},
      measure_(console, precise) {}

void FollowCamera::start() {
  plan_.emplace(options_, frame_rate_);
  const double rate = plan_->rate();
  // The delay in seconds follows from whole frames: 15 frames at a rate of 30 are said as 0.50 s
  // ahead.
  const int latency = plan_->latency_frames();
  console_ << std::fixed << std::setprecision(2) << "follow: the camera's path is planned "
           << latency / rate << " s ahead (" << latency << " frames at " << rate
           << " frames per second): each frame is written once the " << latency
           << " frames after it are read" << std::endl;
  console_.unsetf(std::ios::fixed);
  console_ << std::setprecision(6);
}

StepResult FollowCamera::step(const Frame* frame, RunCommand command) {
  if (!plan_) start();
  // Latched by the first stop or missing frame, a stop winning when both come together; later
  // commands change nothing. Below the ending block the frame is therefore not null.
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
    // Input that ended before the first window was due has no path yet, so it starts from the
    // frames there are. A frame in held_ also means that size_ is set.
    if (!plan_->started()) start_path();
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
  // A reference at index 0 begins the run; only a later one cuts the chain of motions and starts a
  // new shot.
  const bool starts_shot = frame->index > 0 && measured.event == FrameEvent::kReference;
  held_.push_back({{frame->pixels.clone(), frame->index, frame->time_s}, measured});
  plan_->add(cv::Matx23d(measured.motion), motion_kind(measured.event), starts_shot);
  if (plan_->due()) start_path();
  if (plan_->ready()) return write_oldest();
  StepResult waiting;  // the frame waits for the frames after it
  waiting.held_back = true;
  waiting.frames_held = static_cast<int>(held_.size());
  waiting.wait = KeyWait::kFrame;
  return waiting;
}

void FollowCamera::start_path() {
  const StartingCrop starting = plan_->start(size_);
  crop_ = starting.crop;
  say_follow_crop(console_, crop_, options_.crop_ratio > 0, starting.wanted, size_,
                  starting.violation_px);
  path_stage_.set_crop(crop_);
}

StepResult FollowCamera::write_oldest() {
  const LiveView view = plan_->plan_next();
  // Moved to the member before the pop, because the reference taken next is used to the end of the
  // method.
  written_ = std::move(held_.front());
  held_.pop_front();
  const Frame& frame = written_.frame;
  crop_ = view.crop;
  if (view.settled)
    say_follow_crop(console_, crop_, false, view.wanted, size_, 0,
                    "from frame " + std::to_string(frame.index));
  path_stage_.set_crop(crop_);
  StepResult result = written_.measured;
  cv::Mat forward;
  // The plan maps the view into the frame, the result carries the frame onto the view: a view 5 px
  // to the right in the frame becomes a motion of 5 px to the left.
  cv::invertAffineTransform(cv::Mat(view.view_to_frame), forward);
  result.motion = forward;
  result.original = frame.pixels;
  result.adjusted = frame.pixels;
  result.held_back = true;
  result.written_index = frame.index;
  result.written_time_s = frame.time_s;
  result.frames_held = static_cast<int>(held_.size());
  path_stage_.planned(static_cast<size_t>(frame.index), view.camera, view.view_to_frame);
  result.wait = KeyWait::kFrame;
  return result;
}
