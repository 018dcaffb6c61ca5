/*
 * Drives a run one frame at a time. step applies the command to the working set, hands the frame
 * to the precise cycle or the default one, and turns what the cycle left in the set into a result.
 * presented_ links the steps: it is set when a frame is handed out, and the next step counts that
 * frame. Outside the precise cycle, the set can be saved and put back by checkpoint and rewind.
 */
#include "stabilize/stabilization_run.h"

#include "stabilize/detect_features.h"
#include "stabilize/feature_disagreement.h"

StabilizationRun::StabilizationRun(const CyclePolicy& policy, std::ostream& console,
                                   bool draw_display)
    : policy_(policy), console_(console) {
  ws_.draw_display = draw_display;
  if (policy.precise) precise_ = std::make_unique<PreciseCycle>(policy);
}

bool StabilizationRun::checkpoint() {
  // The precise cycle keeps its references, tracks and frame index in its own object, so putting
  // back the working set alone would leave the two out of step.
  if (precise_) return false;
  checkpoint_ = Checkpoint{ws_, presented_};
  return true;
}

void StabilizationRun::rewind() {
  if (!checkpoint_) return;
  // The checkpoint is kept, so a later rewind returns to the same point until it is replaced or
  // forgotten.
  ws_ = checkpoint_->ws;
  presented_ = checkpoint_->presented;
}

void StabilizationRun::forget_checkpoint() { checkpoint_.reset(); }

// Commands only change the working set; the cycle acts on them when the next frame runs.
void StabilizationRun::act_on(RunCommand command) {
  switch (command) {
    case RunCommand::kDropFeatures: ws_.feature_count = 0; break;
    case RunCommand::kToggleNight: ws_.night = !ws_.night; break;
    case RunCommand::kRedetect: ws_.need_detect = 1; break;
    default: break;
  }
}

StepResult StabilizationRun::step(const cv::Mat* frame, RunCommand command) {
  StepResult result;
  // The command came in the key wait after the last presented frame, so
  // it belongs to that frame: Escape ends the run there.
  if (command == RunCommand::kStop) {
    result.end = RunEnd::kEscape;
    return result;
  }
  act_on(command);
  // A frame is counted one step after it was presented, so frame_counter is 0 during the first
  // frame's cycle and 1 during that of the next. A dropped frame leaves presented_ false and is
  // not counted.
  if (presented_) {
    ++ws_.frame_counter;
    presented_ = false;
  }
  if (!frame) {
    result.end = RunEnd::kEndOfInput;
    return result;
  }

  if (frame->cols < kMinTrackedSide || frame->rows < kMinTrackedSide) {
    console_ << "the frame is too small to track: " << frame->cols << "x" << frame->rows
             << " (at least " << kMinTrackedSide << "x" << kMinTrackedSide << " is needed)"
             << std::endl;
    result.end = RunEnd::kFailure;
    return result;
  }
  // This and the recovery count are noted before the cycle runs, because it may change them and
  // the event below depends on how they stood.
  const bool detecting = ws_.need_detect != 0;
  const int recoveries = ws_.recoveries;
  const FrameEvent precise_event =
      precise_ ? precise_->run(ws_, *frame, console_) : FrameEvent::kNone;
  const CycleOutcome outcome =
      precise_ ? CycleOutcome::kPresent : run_frame_cycle(ws_, *frame, policy_, console_);
  if (outcome == CycleOutcome::kEndRun) {
    result.end = RunEnd::kFailure;
    return result;
  }
  result.features_tracked = ws_.feature_count;
  result.features_used = ws_.features_used;
  if (outcome == CycleOutcome::kDrop) {
    result.event = FrameEvent::kDropped;
    return result;
  }
  if (ws_.previous_warped) result.motion = ws_.last_motion;  // this frame was warped
  if (precise_) {
    result.event = precise_event;
  } else if (ws_.previous_warped) {
    // The cycle has swapped the point arrays: this frame's are the previous.
    result.disagreement_px = median_feature_disagreement(
        ws_.last_motion, ws_.reference_points, ws_.prev_points,
        policy_.erase_failed_features ? ws_.index_list : ws_.accepted_list);
    // A recovery is told by the count having changed during this step, and it takes precedence
    // over the other two events.
    result.event = ws_.recoveries != recoveries ? FrameEvent::kRecovered
                   : ws_.frame_counter == 1     ? FrameEvent::kReference
                                                : FrameEvent::kWarped;
  } else {
    result.event = detecting ? FrameEvent::kDetected : FrameEvent::kUnwarped;
  }

  if (ws_.draw_display) result.shown.emplace_back("original", ws_.display);
  result.picture = ws_.adjusted;
  result.original = *frame;
  result.adjusted = ws_.adjusted;
  result.wait = KeyWait::kFrame;
  presented_ = true;
  return result;
}
