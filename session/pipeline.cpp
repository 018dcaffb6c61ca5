#include "session/pipeline.h"

#include "marker/marker_run.h"
#include "session/drivers/run_session.h"
#include "session/drivers/two_pass_session.h"
#include "session/follow/follow_camera.h"
#include "session/follow/follow_fill.h"
#include "session/follow/follow_motion.h"
#include "session/follow/follow_path.h"
#include "session/follow/readout_hold.h"
#include "session/follow/readout_render.h"
#include "session/follow/readout_settle.h"
#include "session/plan_rules.h"
#include "session/stages/black_border.h"
#include "session/stages/crop_border.h"
#include "session/stages/crop_path.h"
#include "session/stages/fill_border.h"
#include "session/stages/motion_replay.h"
#include "stabilize/cycle/stabilization_run.h"

namespace {

// Those who see the frames a run writes: the report, which the pipeline
// keeps alive for as long as a pass may still be made, and the others.
struct Watchers {
  std::shared_ptr<ReportObserver> report;
  std::vector<FrameObserver*> others;

  std::vector<FrameObserver*> all() const {
    std::vector<FrameObserver*> observers = {report.get()};
    observers.insert(observers.end(), others.begin(), others.end());
    return observers;
  }
};

// A plan that cannot run: the session ends at once, refused, with the line
// that says why, before anything is opened.
class RefusedPlan : public SteppedSession {
 public:
  RefusedPlan(std::string line, RunHost& host) : line_(std::move(line)), host_(host) {}

  SessionStep advance(RunCommand) override {
    if (!said_) host_.messages().out() << line_ << std::endl;
    said_ = true;
    return {KeyWait::kNone, RunEnd::kRefused};
  }
  bool ended() const override { return said_; }
  std::optional<RunEnd> end() const override {
    return said_ ? std::optional<RunEnd>(RunEnd::kRefused) : std::nullopt;
  }
  bool outputs_incomplete() const override { return false; }
  long frames_read() const override { return 0; }
  bool made_files() const override { return false; }
  long frame_count() const override { return 0; }
  std::vector<std::string> end_lines() const override { return {line_}; }

 private:
  const std::string line_;
  RunHost& host_;
  bool said_ = false;
};

// The kind's own run: the frame cycle of the file or camera run, held to
// the reference frame, or the marker run.
std::unique_ptr<SteppedRun> kind_run(const RunPlan& plan, const PassContext& context) {
  if (plan.kind == RunKind::kMarker) return std::make_unique<MarkerRun>(context.run_console);
  CyclePolicy policy = plan.kind == RunKind::kCamera ? camera_run_policy() : file_run_policy();
  policy.recover_lost_view = plan.recover;
  policy.precise = plan.precise;
  return std::make_unique<StabilizationRun>(policy, context.run_console, context.shows_images);
}

// One pass, the frames written as the motion stage warps them: black where
// the warp left no picture, or filled from earlier frames. A camera's rows
// are put back as its frames come.
PassMaker one_pass(const RunPlan& plan, const Watchers& watchers) {
  return [plan, watchers](const PassContext& context) {
    PassStages stages;
    stages.motion = kind_run(plan, context);
    if (plan.rolling_shutter.on())
      put_rows_back_live(stages, plan, context.host_console, nullptr);
    else if (plan.border == Border::kFill)
      stages.render = std::make_unique<FillBorder>();
    else
      stages.render = std::make_unique<BlackBorder>();
    stages.observers = watchers.all();
    return stages;
  };
}

// camera --follow, in one pass: each frame is held for the latency and
// written as planned over the frames after it.
PassMaker live_follow(const RunPlan& plan, const Watchers& watchers) {
  return [plan, watchers](const PassContext& context) {
    auto follow = std::make_unique<FollowCamera>(context.host_console, plan.latency_s,
                                                 plan.crop_ratio, plan.precise);
    PassStages stages;
    if (plan.rolling_shutter.on())
      put_rows_back_live(stages, plan, context.host_console, follow->crop());
    else
      stages.render = std::make_unique<CropBorder>(follow->crop());
    stages.path = follow->path_stage();
    stages.motion = std::move(follow);
    stages.observers = watchers.all();
    return stages;
  };
}

// The analysis pass of two: the motion of every frame logged, nothing
// written. --follow plans from the motion between frames, not from a held
// view; a tripod run with a rolling shutter measures it for its rows only,
// its own lines said by its render pass.
PassMaker analysis_pass(const RunPlan& plan, TwoPassStages* passes) {
  return [plan, passes](const PassContext& context) {
    PassStages stages;
    if (!passes->path)
      stages.motion = std::make_unique<FollowMotion>(passes->unsaid, &passes->pairs);
    else if (!plan.follow)
      stages.motion = kind_run(plan, context);
    else if (plan.rolling_shutter.on())
      stages.motion =
          std::make_unique<FollowMotion>(context.host_console, &passes->pairs, plan.precise);
    else
      stages.motion = std::make_unique<FollowMotion>(context.host_console, plan.precise);
    stages.render = std::make_unique<BlackBorder>();
    stages.observers = {&passes->log};
    return stages;
  };
}

// The render pass of two: every frame replayed onto its planned view, and
// rendered with the path's crop (--follow --border fill: filled from the
// frames around it; --rolling-shutter: its rows put back). A tripod run with
// a rolling shutter plans no path: its render pass is the kind's own run,
// on frames whose rows are put back.
std::unique_ptr<TwoPassStages> two_passes(const RunPlan& plan, const Watchers& watchers) {
  auto passes = std::make_unique<TwoPassStages>();
  const bool fill = plan.follow && plan.border == Border::kFill;
  const bool rolling = plan.rolling_shutter.on();
  if (plan.follow)
    passes->path = std::make_unique<FollowPath>(plan.crop_ratio, FollowPath::kSmallestRatio, fill);
  else if (plan.border == Border::kCrop)
    passes->path = std::make_unique<CropPath>();
  else
    passes->own_run = [plan](const PassContext& context) { return kind_run(plan, context); };
  passes->reads_ahead = plan.follow;
  TwoPassStages* const at = passes.get();
  if (rolling)
    passes->settle_readout = [at, shutter = plan.rolling_shutter](std::ostream& console) {
      return settle_readout(shutter, at->log, at->pairs, console);
    };
  passes->render = [at, plan, fill, rolling, watchers](const ReadoutNote& readout,
                                                       std::ostream& console) {
    PassStages stages;
    stages.observers = watchers.all();
    if (!at->path) {
      put_rows_back_from_log(stages, plan, at->log, readout);
      return stages;
    }
    stages.motion = std::make_unique<MotionReplay>(at->log, *at->path);
    if (fill) {
      // The fill takes pixels from the frames before and after each one;
      // with a rolling shutter each frame within reach is kept put back too.
      const bool bent = rolling && readout.readout > 0;
      const int reach = FollowFill::reach_for(at->log.frame_bytes() * (bent ? 2 : 1));
      stages.read_through = std::make_shared<FrameWindow>(reach, reach);
      stages.render = std::make_unique<FollowFill>(
          at->log, *at->path, stages.read_through, reach, plan.crop_ratio > 0, console,
          bent ? readout_bends(at->log, readout.readout) : std::vector<ReadoutMotion>(),
          rolling ? std::optional<ReadoutNote>(readout) : std::nullopt);
    } else if (rolling) {
      stages.render = std::make_unique<ReadoutRender>(at->log, *at->path, readout, console);
    } else {
      stages.render = std::make_unique<CropBorder>(at->path->crop());
    }
    stages.path = at->path.get();
    return stages;
  };
  return passes;
}

}  // namespace

Pipeline build_pipeline(const RunPlan& plan, std::vector<FrameObserver*> observers) {
  Pipeline pipeline;
  pipeline.plan = plan;
  pipeline.report = std::make_shared<ReportObserver>(plan.report_dir);
  const Watchers watchers{pipeline.report, std::move(observers)};
  if (plan.follow && plan.kind == RunKind::kCamera) {
    pipeline.pass = live_follow(plan, watchers);
  } else if (second_pass_option(plan)) {
    // A path planned from the motion of the whole clip: two passes.
    pipeline.two_passes = two_passes(plan, watchers);
    pipeline.pass = analysis_pass(plan, pipeline.two_passes.get());
  } else {
    pipeline.pass = one_pass(plan, watchers);
  }
  return pipeline;
}

std::unique_ptr<SteppedSession> make_session(Pipeline pipeline, RunHost& host) {
  if (std::string line = validate(pipeline.plan); !line.empty())
    return std::make_unique<RefusedPlan>(std::move(line), host);
  if (pipeline.two_passes)
    return std::make_unique<TwoPassSession>(pipeline.plan, host, std::move(pipeline.pass),
                                            std::move(pipeline.two_passes));
  return std::make_unique<RunSession>(pipeline.plan, host, std::move(pipeline.pass));
}
