#include "session/drivers/two_pass_session.h"

#include "io/queue_depths.h"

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

TwoPassSession::TwoPassSession(const RunPlan& plan, RunHost& host, PassMaker analysis,
                               std::unique_ptr<TwoPassStages> passes)
    : plan_(plan),
      host_(host),
      analysis_host_(host, true),
      render_host_(host, false, &analysis_host_),
      analysis_(std::move(analysis)),
      passes_(std::move(passes)),
      log_(passes_->log) {}

SessionStep TwoPassSession::advance(RunCommand command) {
  if (end_) return {KeyWait::kNone, end_};
  if (!session_) {
    host_.messages().pass_started(1, 2, true);
    session_ = std::make_unique<RunSession>(plan_, analysis_host_, analysis_);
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
  if (passes_->reads_ahead)
    render_host_.open_ahead(frames_within(log_.frame_size(), kPlannedAhead, 2, 64));
  const ReadoutNote readout =
      passes_->settle_readout ? passes_->settle_readout(host_.messages().out()) : ReadoutNote{};
  if (passes_->path) passes_->path->plan(log_, host_.messages().out());
  host_.messages().pass_started(2, 2, false);
  PassStages stages = passes_->render(readout, host_.messages().out());
  if (stages.read_through) render_host_.read_through(stages.read_through);
  session_ = std::make_unique<RunSession>(plan_, render_host_,
                                          ready_stages(std::move(stages), passes_->own_run));
  render_started_ = true;
}

std::vector<std::string> TwoPassSession::end_lines() const {
  if (!rendering()) return session_ ? session_->end_lines() : std::vector<std::string>();
  std::vector<std::string> lines = analysis_lines_;
  for (const std::string& line : session_->end_lines()) lines.push_back(line);
  return lines;
}

SessionStep TwoPassSession::finish(RunEnd end) {
  host_.messages().pass_started(0, 2, false);
  end_ = end;
  return {KeyWait::kNone, end_};
}
