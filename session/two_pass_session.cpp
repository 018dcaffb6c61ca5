#include "session/two_pass_session.h"

#include "io/queue_depths.h"
#include "session/crop_border.h"
#include "session/follow_fill.h"
#include "session/follow_motion.h"
#include "session/motion_replay.h"
#include "session/readout_hold.h"
#include "session/readout_line.h"
#include "session/readout_render.h"

namespace {

// What the render pass may decode while the path is planned, in frames of
// 1920x1088 (125 MB): about the planning's time at 1280x720.
constexpr double kPlannedAhead = 20;

// Ends found in the analysis pass that end the run: nothing could be read,
// or the user stopped it.
bool ends_the_run(RunEnd end) {
  return end == RunEnd::kCancelled || end == RunEnd::kRefused || end == RunEnd::kUnreadable ||
         end == RunEnd::kEscape;
}

}  // namespace

TwoPassSession::TwoPassSession(const RunPlan& plan, RunHost& host, std::unique_ptr<PathStage> path,
                               std::vector<FrameObserver*> observers)
    : plan_(plan),
      host_(host),
      analysis_host_(host, true),
      render_host_(host, false, &analysis_host_),
      path_(std::move(path)),
      observers_(std::move(observers)) {}

SessionStep TwoPassSession::advance(RunCommand command) {
  if (end_) return {KeyWait::kNone, end_};
  if (!session_) {
    host_.pass_started(1, 2, true);
    SessionOptions options = session_choices(plan_);
    options.observers = {&log_};
    // --follow plans from the motion between frames, not from a held view.
    if (plan_.follow)
      options.motion =
          plan_.rolling_shutter.on()
              ? std::make_unique<FollowMotion>(analysis_host_.out(), &pairs_, plan_.precise)
              : std::make_unique<FollowMotion>(analysis_host_.out(), plan_.precise);
    // A tripod run measures the motion between frames for its rows only:
    // its own lines are said by its render pass.
    else if (plan_.rolling_shutter.on())
      options.motion = std::make_unique<FollowMotion>(unsaid_, &pairs_);
    session_ = std::make_unique<RunSession>(plan_.kind, analysis_host_, std::move(options));
  }
  if (!analysed_) {
    const SessionStep step = session_->advance(command);
    if (!step.end) return step;
    analysed_ = true;
    log_.set_end(*step.end);
    if (ends_the_run(*step.end)) return finish(*step.end);
    // The host's next command may still stop the run before it writes.
    return {KeyWait::kNone, std::nullopt};
  }
  if (!render_started_) {
    if (command == RunCommand::kStop) return finish(log_.end());
    analysis_lines_ = session_->end_lines();
    start_render();
    command = RunCommand::kNone;
  }
  const SessionStep step = session_->advance(command);
  if (step.end) return finish(*step.end);
  return step;
}

void TwoPassSession::start_render() {
  // The render pass's first frames are decoded while --follow's path is
  // planned, which takes a while.
  if (plan_.follow) render_host_.open_ahead(frames_within(log_.frame_size(), kPlannedAhead, 2, 64));
  const bool rolling = plan_.rolling_shutter.on();
  const ReadoutNote readout = rolling ? settle_readout() : ReadoutNote{};
  if (!path_) {
    // No path: the kind's own run holds the view, on frames whose rows are
    // put back.
    host_.pass_started(2, 2, false);
    SessionOptions options = readout_hold_choices(plan_, log_, readout);
    options.observers = observers_;
    session_ = std::make_unique<RunSession>(plan_.kind, render_host_, std::move(options));
    render_started_ = true;
    return;
  }
  path_->plan(log_, host_.out());
  host_.pass_started(2, 2, false);
  SessionOptions options = session_choices(plan_);
  options.motion = std::make_unique<MotionReplay>(log_, *path_);
  if (plan_.follow && plan_.border == Border::kFill) {
    // The fill takes pixels from the frames before and after each one.
    // With a rolling shutter each frame within reach is kept put back too.
    const bool bent = rolling && readout.readout > 0;
    const int reach = FollowFill::reach_for(log_.frame_bytes() * (bent ? 2 : 1));
    auto window = std::make_shared<FrameWindow>(reach, reach);
    render_host_.read_through(window);
    options.render = std::make_unique<FollowFill>(
        log_, *path_, window, reach, plan_.crop_ratio > 0, host_.out(),
        bent ? readout_bends(log_, readout.readout) : std::vector<ReadoutMotion>(),
        rolling ? std::optional<ReadoutNote>(readout) : std::nullopt);
  } else if (rolling) {
    options.render = std::make_unique<ReadoutRender>(log_, *path_, readout, host_.out());
  } else {
    options.render = std::make_unique<CropBorder>(path_->crop());
  }
  options.observers = observers_;
  options.path = path_.get();
  session_ = std::make_unique<RunSession>(plan_.kind, render_host_, std::move(options));
  render_started_ = true;
}

std::vector<std::string> TwoPassSession::end_lines() const {
  if (!rendering()) return session_ ? session_->end_lines() : std::vector<std::string>();
  std::vector<std::string> lines = analysis_lines_;
  for (const std::string& line : session_->end_lines()) lines.push_back(line);
  return lines;
}

ReadoutNote TwoPassSession::settle_readout() {
  const std::vector<TrackedFrame>& frames = log_.frames();
  std::vector<cv::Matx23d> to_previous;
  for (const TrackedFrame& frame : frames) to_previous.push_back(cv::Matx23d(frame.motion));
  const std::vector<bool> measured = measured_from_frame_before(log_);
  const int height = log_.frame_size().height;
  ReadoutNote note;
  note.readout = plan_.rolling_shutter.readout;
  if (plan_.rolling_shutter.estimate) {
    const ReadoutEstimate estimate = estimate_readout(to_previous, measured, pairs_, height);
    say_readout(host_.out(), estimate);
    note.readout = estimate.readout;
    note.estimated = true;
    note.spread = estimate.told ? estimate.spread : -1;
  }
  const double readout = note.readout;
  if (readout <= 0) return note;
  const std::vector<cv::Matx23d> refit =
      readout_refit(to_previous, measured, pairs_, height, readout);
  for (size_t t = 0; t < refit.size(); ++t)
    if (measured[t]) log_.set_motion(t, cv::Mat(refit[t]).clone());
  return note;
}

SessionStep TwoPassSession::finish(RunEnd end) {
  host_.pass_started(0, 2, false);
  end_ = end;
  return {KeyWait::kNone, end_};
}
