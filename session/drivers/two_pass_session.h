// A run of two passes, for a path that needs the motion of the whole clip
// before it renders the first frame: the analysis pass steps the kind's own
// run over the source and logs what became of every frame, writing nothing;
// the path stage then plans the view of every frame; the render pass reads
// the source again and hands the same frames to the same files, each
// warped once onto its planned view (without a path, the kind's own run
// measures again on the frames as the render pass's input stage makes them:
// a tripod run with a rolling shutter). The analysis pass's console lines are
// the run's; a stop during it, or an input it could not read, ends the run
// there. The host drives it as it drives a RunSession. Its stages are the
// pipeline's (session/pipeline.h); it carries them out.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "session/drivers/run_session.h"
#include "session/host/pass_host.h"
#include "session/pass_stages.h"
#include "session/run_plan.h"

class TwoPassSession : public SteppedSession {
 public:
  // `analysis` makes the analysis pass's stages; `passes` the render
  // pass's, from what the analysis measured.
  TwoPassSession(const RunPlan& plan, RunHost& host, PassMaker analysis,
                 std::unique_ptr<TwoPassStages> passes);

  SessionStep advance(RunCommand command = RunCommand::kNone) override;
  void step_ahead() override {
    if (session_) session_->step_ahead();
  }

  bool ended() const override { return end_.has_value(); }
  std::optional<RunEnd> end() const override { return end_; }
  bool outputs_incomplete() const override { return rendering() && session_->outputs_incomplete(); }
  long frames_read() const override { return session_ ? session_->frames_read() : 0; }
  bool made_files() const override { return rendering() && session_->made_files(); }
  long frame_count() const override { return session_ ? session_->frame_count() : 0; }
  // The analysis pass's lines, then the render pass's.
  std::vector<std::string> end_lines() const override;

 private:
  bool rendering() const { return render_started_ && session_; }
  void start_render();
  SessionStep finish(RunEnd end);

  const RunPlan plan_;
  RunHost& host_;
  PassHost analysis_host_, render_host_;
  PassMaker analysis_;
  std::unique_ptr<TwoPassStages> passes_;
  MotionLog& log_;
  std::vector<std::string> analysis_lines_;
  std::unique_ptr<RunSession> session_;
  bool analysed_ = false, render_started_ = false;
  std::optional<RunEnd> end_;
};
