// A run of two passes, for a path that needs the motion of the whole clip
// before it renders the first frame: the analysis pass steps the kind's own
// run over the source and logs what became of every frame, writing nothing;
// the path stage then plans the view of every frame; the render pass reads
// the source again and hands the same frames to the same files, each
// warped once onto its planned view. The analysis pass's console lines are
// the run's; a stop during it, or an input it could not read, ends the run
// there. The host drives it as it drives a RunSession.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "session/motion_log.h"
#include "session/pass_host.h"
#include "session/run_plan.h"

class TwoPassSession : public SteppedSession {
 public:
  // `observers` see the frames of the render pass. Without a path the
  // render pass is the kind's own run (a tripod run with a rolling shutter).
  TwoPassSession(const RunPlan& plan, RunHost& host, std::unique_ptr<PathStage> path,
                 std::vector<FrameObserver*> observers);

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
  // The readout the render puts every row back with (said on the console
  // when estimated), and the motion between frames measured again with it.
  ReadoutNote settle_readout();
  SessionStep finish(RunEnd end);

  const RunPlan plan_;
  RunHost& host_;
  PassHost analysis_host_, render_host_;
  std::unique_ptr<PathStage> path_;
  std::vector<FrameObserver*> observers_;
  MotionLog log_;
  std::vector<std::string> analysis_lines_;
  std::vector<FramePairs> pairs_;  // with a rolling shutter: the corners of every motion
  std::unique_ptr<RunSession> session_;
  bool analysed_ = false, render_started_ = false;
  std::optional<RunEnd> end_;
  std::ostream unsaid_{nullptr};  // the lines nobody is to see
};
