#include "stabilize/cycle/frame_cycle.h"

#include <opencv2/imgproc.hpp>

#include "stabilize/cycle/detect_features.h"
#include "stabilize/cycle/feature_checks.h"
#include "stabilize/cycle/quadrant_points.h"
#include "stabilize/cycle/reference_registration.h"
#include "stabilize/cycle/rigid_motion.h"
#include "stabilize/cycle/track_features.h"
#include "stabilize/precise/robust_similarity.h"
#include "stabilize/warp/compensation.h"

CyclePolicy file_run_policy() {
  // A failed estimate ends the file run: it does not recover by itself.
  CyclePolicy policy;
  policy.zero_lost_features = true;
  policy.erase_failed_features = true;
  return policy;
}

CyclePolicy camera_run_policy() {
  // The camera goes on until it is stopped: a failed estimate costs a frame,
  // not the run.
  CyclePolicy policy;
  policy.recover_from_failed_estimate = true;
  policy.blank_border = true;
  return policy;
}

namespace {

// A feature found anew lands, tracked into the reference, within this of
// where the frame's registration puts it, or it sits on something that moved.
constexpr double kLandedPx = 1.0;

void zero_lost_features(WorkingSet& ws) {
  for (int i = 0; i < ws.feature_count; ++i)
    if (ws.status[i] == 0) ws.points[i] = cv::Point2f(0, 0);
}

// A frame that is not warped is shown as it came, or black at night.
void fill_unwarped(WorkingSet& ws, const cv::Mat& frame) {
  if (ws.night)
    ws.adjusted.setTo(cv::Scalar::all(0));
  else
    frame.copyTo(ws.adjusted);
}

void take_reference(WorkingSet& ws, const cv::Mat& frame) {
  ws.index_list = select_quadrant_points(frame, ws.points.data(), ws.feature_count);
  ws.reference_points.assign(ws.points.begin(), ws.points.begin() + ws.feature_count);
  ws.reference_grey = ws.grey.clone();  // a buffer of its own: see WorkingSet
  ws.reference_image.reset();
}

// The reference as --recover checks against it, made when first needed.
std::shared_ptr<const ReferenceImage>& reference_image(WorkingSet& ws) {
  if (!ws.reference_image) ws.reference_image = make_reference_image(ws.reference_grey);
  return ws.reference_image;
}

// A detection after the reference was taken ('c', 'r', a frame that lost
// every feature) finds features that have no place in the reference yet.
// Each gets one: it is tracked back into the last warped frame and carried
// through the motion that held that frame to the reference. The index list
// is made anew from those found there, so the run keeps the view of the
// reference frame. (Pairing the new features with the old reference points
// by their place in the arrays would warp every later frame onto unrelated
// points.)
void carry_to_reference(WorkingSet& ws, const cv::Mat& frame) {
  std::vector<cv::Point2f> there;
  std::vector<uchar> found;
  track_into(ws.grey, ws.anchor_grey, ws.points.data(), ws.feature_count, there, found);
  ws.reference_points.assign(ws.feature_count, cv::Point2f());
  if (ws.feature_count > 0) {
    const cv::Mat from(ws.feature_count, 1, CV_32FC2, there.data());
    cv::Mat to(ws.feature_count, 1, CV_32FC2, ws.reference_points.data());
    cv::transform(from, to, ws.anchor_motion);
  }
  // Where they were carried is a guess off by the anchor's own estimate;
  // tracked from there into the reference frame itself, they land on it.
  std::vector<uchar> in_reference;
  track_into(ws.grey, ws.reference_grey, ws.points.data(), ws.feature_count, ws.reference_points,
             in_reference);
  ws.index_list.clear();
  for (int k : select_quadrant_points(frame, ws.points.data(), ws.feature_count))
    if (found[k] && in_reference[k]) ws.index_list.push_back(k);
}

// Called on every frame that is not warped while a reference exists: the
// first of them keeps the frame before it (the last warped one) as anchor.
void keep_anchor(WorkingSet& ws) {
  if (!ws.previous_warped) return;
  ws.anchor_grey = ws.prev_grey.clone();  // a buffer of its own: see WorkingSet
  ws.anchor_motion = ws.last_motion;
  ws.previous_warped = false;  // taken: later unwarped frames keep it
}

// Features detected anew on this frame take their places in the reference
// from the frame's registration against the reference image. Tracked into
// the reference itself, those on something that moved since (a walker) do
// not land where the registration puts them, and are left out of the index
// list. False, with an empty index list, when the frame cannot be
// registered: the next frame tries again.
bool place_by_registration(WorkingSet& ws, const cv::Mat& frame, const cv::Mat& estimate,
                           cv::Mat& motion) {
  ws.index_list.clear();
  motion = register_to_reference(*reference_image(ws), ws.grey,
                                 {estimate, ws.last_motion, cv::Mat::eye(2, 3, CV_64F)});
  if (motion.empty()) return false;
  ws.reference_points.resize(ws.feature_count);
  for (int k = 0; k < ws.feature_count; ++k)
    ws.reference_points[k] = apply_motion(motion, ws.points[k]);
  std::vector<cv::Point2f> landed = ws.reference_points;
  std::vector<uchar> found;
  track_into(ws.grey, ws.reference_grey, ws.points.data(), ws.feature_count, landed, found);
  for (int k : select_quadrant_points(frame, ws.points.data(), ws.feature_count))
    if (found[k] && cv::norm(landed[k] - ws.reference_points[k]) <= kLandedPx)
      ws.index_list.push_back(k);
  return true;
}

// Where the run would end, or its estimate no longer holds the reference's
// view (`estimate`, empty when there was none): new features on this frame,
// placed in the reference by the frame's registration, which is this
// frame's motion. Empty when the frame cannot be registered: it is said,
// and the frame is written as read.
cv::Mat recover_view(WorkingSet& ws, const cv::Mat& frame, const cv::Mat& estimate,
                     std::ostream& console) {
  detect_features(ws.grey, ws.points, ws.feature_count);
  cv::Mat motion;
  if (!place_by_registration(ws, frame, estimate, motion)) {
    ++ws.unregistered;
    ws.features_used = 0;
    console << "frame " << ws.frame_index
            << " could not be registered against the reference: written unwarped" << std::endl;
    return motion;
  }
  ++ws.recoveries;
  console << "the view was lost: " << ws.index_list.size()
          << " features found anew, the view is kept" << std::endl;
  ws.features_used = static_cast<int>(ws.index_list.size());
  return motion;
}

// Dots every listed feature and applies the displacement test to it. Returns
// false when the file run's index list has run empty, saying that the run
// ends unless it will recover.
bool walk_index_list(WorkingSet& ws, const CyclePolicy& policy, bool recovers,
                     std::ostream& console) {
  ws.accepted_list.clear();
  for (size_t i = 0; i < ws.index_list.size();) {
    const int k = ws.index_list[i];
    if (ws.draw_display) draw_feature_dot(ws.display, ws.points[k]);
    const bool passed = passes_displacement_test(ws.prev_points[k], ws.points[k]);
    if (!policy.erase_failed_features) {
      if (passed) ws.accepted_list.push_back(k);
      ++i;
    } else if (passed) {
      ++i;
    } else {
      // The index that moves into the erased place is visited next.
      ws.index_list.erase(ws.index_list.begin() + static_cast<long>(i));
      console << "erase a bad feature...current features:" << ws.index_list.size() << std::endl;
      if (ws.index_list.empty()) {
        if (!recovers)
          console << "cannot find valid features ! \nPlease restart program...." << std::endl;
        return false;
      }
    }
  }
  return true;
}

}  // namespace

CycleOutcome run_frame_cycle(WorkingSet& ws, const cv::Mat& frame, const CyclePolicy& policy,
                             std::ostream& console) {
  if (!ws.created()) ws.create(frame);
  ++ws.frame_index;

  grey_for_tracking(frame, ws.grey);
  if (ws.draw_display) frame.copyTo(ws.display);

  bool warped = false;
  ws.features_used = 0;
  // A frame counter of 0 (the start, or the camera run's recovery) means a
  // new reference at the next frame instead.
  const bool held = ws.frame_counter > 0 && !ws.reference_points.empty() && !ws.last_motion.empty();
  cv::Mat motion;  // the frame's warp; empty: written as read
  if (ws.need_detect && held && policy.recover_lost_view) {
    // --recover: the frame before had no features left (it showed nothing):
    // this one takes up the reference's view as any recovery does.
    ws.need_detect = 0;
    motion = recover_view(ws, frame, cv::Mat(), console);
  } else if (ws.need_detect) {
    if (held) keep_anchor(ws);
    detect_features(ws.grey, ws.points, ws.feature_count);
    ws.need_detect = 0;
    if (held) carry_to_reference(ws, frame);
  } else if (ws.feature_count > 0) {
    track_features(ws.prev_grey, ws.grey, ws.prev_pyramid, ws.pyramid, ws.prev_points, ws.points,
                   ws.feature_count, ws.status, ws.tracking_flags);
    if (policy.zero_lost_features) zero_lost_features(ws);
    if (ws.frame_counter == 1) take_reference(ws, frame);
    const bool recoverable = policy.recover_lost_view && held;
    const bool listed = walk_index_list(ws, policy, recoverable, console);
    if (!listed && !recoverable) return CycleOutcome::kEndRun;

    const std::vector<int>& estimated =
        policy.erase_failed_features ? ws.index_list : ws.accepted_list;
    ws.features_used = static_cast<int>(estimated.size());
    if (listed)
      motion = estimate_rigid_motion(ws.reference_points.data(), ws.points.data(), estimated);
    // --recover holds every estimate to the reference image itself.
    const cv::Mat estimate = motion;
    if (recoverable && !motion.empty())
      motion = checked_estimate(reference_image(ws), ws.grey, motion);
    if (motion.empty() && !recoverable) console << "cannot get the transform matrix!!" << std::endl;
    if (motion.empty() && recoverable) motion = recover_view(ws, frame, estimate, console);
    if (motion.empty() && !recoverable) {
      if (!policy.recover_from_failed_estimate) return CycleOutcome::kEndRun;
      console << std::endl;
      ws.need_detect = 1;
      ws.frame_counter = 0;
      return CycleOutcome::kDrop;
    }
  }
  if (!motion.empty()) {  // else not tracked yet, or a frame that could not be registered
    ws.last_motion = motion;
    compensation_warp(frame, motion, ws.adjusted);  // writes every pixel
    warped = true;
    if (policy.blank_border) blank_frame_border(ws.adjusted);
  }
  if (!warped) {
    if (held) keep_anchor(ws);
    fill_unwarped(ws, frame);
  }
  ws.previous_warped = warped;

  if (ws.feature_count == 0) ws.need_detect = 1;
  ws.swap_roles();
  return CycleOutcome::kPresent;
}
