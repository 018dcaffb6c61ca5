#include "session/run_plan.h"

#include "session/black_border.h"
#include "session/crop_border.h"
#include "session/crop_path.h"
#include "session/fill_border.h"
#include "session/follow_camera.h"
#include "session/follow_path.h"
#include "session/readout_hold.h"
#include "session/two_pass_session.h"

SessionOptions session_choices(const RunPlan& plan) {
  SessionOptions options;
  options.marker_needs_camera = plan.marker_needs_camera;
  options.recover = plan.recover;
  options.precise = plan.precise;
  return options;
}

const char* second_pass_option(const RunPlan& plan) {
  // camera --follow plans as the frames come, in one pass.
  if (plan.kind == RunKind::kCamera && plan.follow) return nullptr;
  if (plan.follow) return "--follow";
  if (plan.border == Border::kCrop) return "--border crop";
  // The rows of a file's frames are put back with the motion around them,
  // measured in a pass of its own.
  if (plan.kind == RunKind::kFile && plan.rolling_shutter.on()) return "--rolling-shutter";
  return nullptr;
}

std::unique_ptr<SteppedSession> make_session(const RunPlan& plan, RunHost& host,
                                             std::vector<FrameObserver*> observers) {
  if (plan.follow && plan.kind == RunKind::kCamera) {
    // One pass: the frames are held for the latency and written as planned.
    SessionOptions options = session_choices(plan);
    auto follow =
        std::make_unique<FollowCamera>(host.out(), plan.latency_s, plan.crop_ratio, plan.precise);
    if (plan.rolling_shutter.on())
      put_rows_back_live(options, plan, host.out(), follow->crop());
    else
      options.render = std::make_unique<CropBorder>(follow->crop());
    options.path = follow->path_stage();
    options.motion = std::move(follow);
    options.observers = std::move(observers);
    return std::make_unique<RunSession>(plan.kind, host, std::move(options));
  }
  if (second_pass_option(plan)) {
    // A path planned from the motion of the whole clip: two passes.
    std::unique_ptr<PathStage> path;
    if (plan.follow)
      path = std::make_unique<FollowPath>(plan.crop_ratio, FollowPath::kSmallestRatio,
                                          plan.border == Border::kFill);
    else if (plan.border == Border::kCrop)
      path = std::make_unique<CropPath>();
    return std::make_unique<TwoPassSession>(plan, host, std::move(path), std::move(observers));
  }
  SessionOptions options = session_choices(plan);
  if (plan.border == Border::kFill) options.render = std::make_unique<FillBorder>();
  // A camera's rows are put back as its frames come.
  if (plan.rolling_shutter.on()) put_rows_back_live(options, plan, host.out(), nullptr);
  options.observers = std::move(observers);
  return std::make_unique<RunSession>(plan.kind, host, std::move(options));
}
