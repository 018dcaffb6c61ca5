/*
 * Drives a run one frame at a time: a step applies the key command, counts the last presented
 * frame, hands the new one to the plain or the precise cycle and reads the result off the working
 * set. The plain run's changes all land in state_, so a checkpoint is a copy of it and a rewind
 * copies it back.
 */
#include "stabilize/cycle/stabilization_run.h"

#include "stabilize/cycle/detect_features.h"
#include "stabilize/cycle/feature_disagreement.h"
#include "stabilize/cycle/rewind_check.h"

StabilizationRun::StabilizationRun(const CyclePolicy& policy, std::ostream& console,
                                   bool draw_display)
    : policy_(policy), console_(console) {
  state_.ws.draw_display = draw_display;
  if (policy.precise) precise_ = std::make_unique<PreciseCycle>(policy);
}

bool StabilizationRun::checkpoint() {
  if (precise_) return false;
  checkpoint_ = state_;
  if (rewind_check_enabled()) checked_copy_ = deep_copy(state_);
  return true;
}

void StabilizationRun::rewind() {
  if (!checkpoint_) return;
  // The checkpoint stays after this, so the run can be put back to it again until it is forgotten.
  state_ = *checkpoint_;
  if (checked_copy_) check_rewind(state_, *checked_copy_);
}

void StabilizationRun::forget_checkpoint() {
  checkpoint_.reset();
  checked_copy_.reset();
}

void StabilizationRun::act_on(RunCommand command) {
  WorkingSet& ws = state_.ws;
  switch (command) {
    // With no features and no detection pending, the plain cycle shows the next frame unwarped and
    // detects on the one after; kRedetect detects on the next frame itself.
    case RunCommand::kDropFeatures: ws.feature_count = 0; break;
    case RunCommand::kToggleNight: ws.night = !ws.night; break;
    case RunCommand::kRedetect: ws.need_detect = 1; break;
    default: break;
  }
}

StepResult StabilizationRun::step(const Frame* input, RunCommand command) {
  const cv::Mat* frame = input ? &input->pixels : nullptr;
  StepResult result;
  WorkingSet& ws = state_.ws;
  // The command came in the key wait after the last presented frame, so
  // it belongs to that frame: Escape ends the run there.
  if (command == RunCommand::kStop) {
    result.end = RunEnd::kEscape;
    return result;
  }
  act_on(command);
  // A dropped frame leaves presented false, so the counter of 0 the cycle set then still holds
  // when the next frame detects. Once that one is presented, the step after raises the counter to
  // 1, and the frame tracked there becomes the reference.
  if (state_.presented) {
    ++ws.frame_counter;
    state_.presented = false;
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
  // Read before the cycle runs, since it clears need_detect and raises the two counters; comparing
  // afterwards tells what this frame did.
  const bool detecting = ws.need_detect != 0;
  const int recoveries = ws.recoveries;
  const int unregistered = ws.unregistered;
  const FrameEvent precise_event =
      precise_ ? precise_->run(ws, *frame, console_) : FrameEvent::kNone;
  const CycleOutcome outcome =
      precise_ ? CycleOutcome::kPresent : run_frame_cycle(ws, *frame, policy_, console_);
  if (outcome == CycleOutcome::kEndRun) {
    result.end = RunEnd::kFailure;
    return result;
  }
  result.features_tracked = ws.feature_count;
  result.features_used = ws.features_used;
  if (outcome == CycleOutcome::kDrop) {
    result.event = FrameEvent::kDropped;
    return result;
  }
  if (ws.previous_warped) result.motion = ws.last_motion;  // this frame was warped
  if (precise_) {
    result.event = precise_event;
  } else if (ws.previous_warped) {
    // The cycle has swapped the point arrays: this frame's are the previous.
    // --recover measured the motion against the reference image itself, not
    // by the features: their disagreement says nothing of its view.
    if (!policy_.recover_lost_view)
      result.disagreement_px = median_feature_disagreement(
          ws.last_motion, ws.reference_points, ws.prev_points,
          policy_.erase_failed_features ? ws.index_list : ws.accepted_list);
    result.event = ws.recoveries != recoveries ? FrameEvent::kRecovered
                   : ws.frame_counter == 1     ? FrameEvent::kReference
                                               : FrameEvent::kWarped;
  } else {
    // A frame that could not be registered may also have come in with a detection pending, so that
    // case is tested first.
    result.event = ws.unregistered != unregistered ? FrameEvent::kUnregistered
                   : detecting                     ? FrameEvent::kDetected
                                                   : FrameEvent::kUnwarped;
  }

  if (ws.draw_display) result.shown.emplace_back("original", ws.display);
  // Assigning a cv::Mat shares its pixels, so a later step may write over this picture; a caller
  // that keeps it longer needs a clone.
  result.picture = ws.adjusted;
  result.original = *frame;
  result.adjusted = ws.adjusted;
  result.wait = KeyWait::kFrame;
  state_.presented = true;
  return result;
}
