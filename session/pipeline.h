// The one place where a run's stages are chosen, from its plan: for each
// pass its motion stage, render stage, path stage and observers, the motion
// report among them. The sessions carry out what the pipeline gives
// (RunSession one pass, TwoPassSession two); the hosts and the tests make
// every run through build_pipeline() and make_session().
#pragma once

#include <memory>
#include <vector>

#include "session/drivers/stepped_session.h"
#include "session/host/run_host.h"
#include "session/pass_stages.h"
#include "session/run_plan.h"
#include "session/stages/report_observer.h"

struct Pipeline {
  RunPlan plan;
  // The one pass, or the analysis pass of a run of two.
  PassMaker pass;
  // The render pass and what it plans from; null for a run of one pass.
  std::unique_ptr<TwoPassStages> two_passes;
  // Sees every frame the run writes, as the report counts it; the host
  // writes its files at the end.
  std::shared_ptr<ReportObserver> report;
};

// `observers` (not owned) see every frame the run writes, beside the
// report.
Pipeline build_pipeline(const RunPlan& plan, std::vector<FrameObserver*> observers = {});

// The session that carries the pipeline out against `host`; for a plan
// validate() refuses, one that ends at once, refused, with its line.
std::unique_ptr<SteppedSession> make_session(Pipeline pipeline, RunHost& host);
