#include "stabilize/precise/precise_cycle.h"

#include <algorithm>
#include <cfloat>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "stabilize/cycle/feature_checks.h"
#include "stabilize/warp/compensation.h"

namespace {

constexpr int kReferenceCorners = 300;
constexpr int kCornersForReference = 30;
// Below this spread of grey levels a frame shows no picture.
constexpr double kBlankStdDev = 2.0;
// The tracks' own estimate is a good guess while this share of them
// survived the frame and this many agree.
constexpr double kTracksKept = 0.5;
constexpr int kTracksAgreeing = 12;
// Trust: enough reference corners agree with the estimate, and closely.
constexpr int kAgreeingForTrust = 15;
constexpr double kShareForTrust = 0.12;
constexpr double kRmsForTrust = 0.35;
// Lost: the frame no longer shows the reference at all.
constexpr int kAgreeingForLost = 8;
constexpr double kShareForLost = 0.03;
// A frame that is not trusted is still held by the reference corners that
// agree, when this many agree this closely over this much of the frame: a
// hand before the lens hides the rest of the scene, it does not move it.
constexpr int kAgreeingInView = 5;
constexpr double kSpreadInView = 0.1;  // of the frame's width and height, each

// A corner's weight remembers its residuals over ten frames or so, and is a
// half at a wobble of 0.13 px: leaves sway slowly, and a short memory takes
// a crown at rest for a moment for the rigid scene.
constexpr WobbleMeasure kPreciseWobble{0.1f, 0.13f, true};

bool is_blank(const cv::Mat& grey) {
  cv::Scalar mean, deviation;
  cv::meanStdDev(grey, mean, deviation);
  return deviation[0] < kBlankStdDev;
}

}  // namespace

// The limits are tested from the worst verdict up. With 20 of 80 corners agreeing at 0.3 px the
// share is 0.25: trusted. With 12 of 40 the share is 0.3, but 12 is below 15: untrusted. With 7
// the frame is lost whatever the share.
PreciseCycle::Trust PreciseCycle::judge(const ReferenceCheck& check) {
  if (check.motion.empty()) return Trust::kLost;
  const double share = check.usable > 0 ? double(check.agreeing) / check.usable : 0;
  if (check.agreeing < kAgreeingForLost || share < kShareForLost) return Trust::kLost;
  if (check.agreeing < kAgreeingForTrust || share < kShareForTrust || check.rms_px > kRmsForTrust)
    return Trust::kUntrusted;
  return Trust::kTrusted;
}

bool PreciseCycle::take_reference(const cv::Mat& grey) {
  const std::vector<cv::Point2f> corners = find_corners(grey, kReferenceCorners);
  if (static_cast<int>(corners.size()) < kCornersForReference) return false;
  if (!reference_.empty()) earlier_ = std::move(held_);
  held_ = HeldReference();
  held_.index = index_;
  reference_.take(grey, corners, kPreciseWobble, kSceneCover);
  const cv::Mat identity = cv::Mat::eye(2, 3, CV_64F);
  tracks_.restart(corners, identity);
  last_trusted_ = identity;
  previous_estimate_ = identity;
  return true;
}

cv::Mat PreciseCycle::measured_from_frame_before(const cv::Mat& grey) const {
  if (previous_grey_.empty() || previous_estimate_.empty()) return cv::Mat();
  ReferenceImage before;
  before.take(previous_grey_, find_corners(previous_grey_, kReferenceCorners));
  const ReferenceCheck check =
      check_against_reference(before, grey, cv::Mat::eye(2, 3, CV_64F), Search::kWide);
  if (!in_view(before, check, grey.size())) return cv::Mat();
  return compose_motions(previous_estimate_, check.motion);
}

cv::Mat PreciseCycle::chained_estimate() const {
  if (previous_estimate_.empty()) return cv::Mat();
  const cv::Mat step = tracks_.frame_to_frame();
  if (step.empty()) return cv::Mat();
  // The step applies first, from this frame to the one before, and that frame's estimate then
  // leads to the reference. With pure shifts of 2 px and 5 px the result is 7 px.
  return compose_motions(previous_estimate_, step);
}

namespace {

// Of two checks, the one more reference corners agree with: the motion of
// the scene the reference shows, not of whatever moves most in the frame.
const ReferenceCheck& better(const ReferenceCheck& a, const ReferenceCheck& b) {
  if (a.motion.empty()) return b;
  if (b.motion.empty()) return a;
  if (a.agreeing != b.agreeing) return a.agreeing > b.agreeing ? a : b;
  return a.rms_px <= b.rms_px ? a : b;
}

}  // namespace

ReferenceCheck PreciseCycle::measure(const cv::Mat& grey) {
  const int before = tracks_.follow(grey);
  const cv::Mat chained = chained_estimate();
  const cv::Mat last = !chained.empty()        ? chained
                       : last_trusted_.empty() ? cv::Mat::eye(2, 3, CV_64F)
                                               : last_trusted_;
  // The tracks' guess while most of them came through; from far off otherwise.
  const SimilarityFit fit = before > 0 ? tracks_.estimate() : SimilarityFit();
  if (before > 0 && tracks_.count() >= kTracksKept * before) {
    if (!fit.motion.empty() && fit.inlier_count >= kTracksAgreeing) {
      ReferenceCheck check = check_against_reference(reference_, grey, fit.motion, Search::kNear);
      if (judge(check) != Trust::kLost) return check;
    }
  }
  ReferenceCheck check = check_against_reference(reference_, grey, last, Search::kWide);
  if (judge(check) == Trust::kTrusted) return check;
  // Something large that moves on its own (a hand before the lens) hides
  // part of the scene and draws the wide search to its own motion: the
  // tracks that came through, however few, the path of late and the wide
  // search's own view may still lead to the part of the reference in view.
  // The corners there may lie close together, so the fit's rotation and
  // scale are drawn toward the path's: the frame before carried on by the
  // motion between the two (from the tracks, or measured afresh where they
  // were lost).
  const cv::Mat predicted = !chained.empty() ? chained : measured_from_frame_before(grey);
  const cv::Mat wide = check.motion;
  for (const cv::Mat& guess : {fit.motion, chained, previous_estimate_, wide}) {
    if (guess.empty()) continue;
    const ReferenceCheck near =
        check_against_reference(reference_, grey, guess, Search::kNear, predicted);
    check = better(check, near);
  }
  return check;
}

void PreciseCycle::note_picture(const cv::Mat& grey) {
  cv::Mat tones = tone_histogram(grey);
  change_ = previous_tones_.empty() ? 0 : tone_distance(tones, previous_tones_);
  previous_tones_ = std::move(tones);
}

FrameEvent PreciseCycle::run(WorkingSet& ws, const cv::Mat& frame, std::ostream& console) {
  if (!ws.created()) ws.create(frame);
  ++index_;
  grey_for_tracking(frame, ws.grey);
  if (ws.draw_display) frame.copyTo(ws.display);
  if (ws.feature_count == 0) tracks_.clear();               // 'c'
  const bool redetect = ws.need_detect != 0 && index_ > 0;  // 'r'
  ws.need_detect = 0;
  ws.features_used = 0;
  FrameEvent event = FrameEvent::kNone;

  if (is_blank(ws.grey)) {
    tracks_.forget_frame();
    previous_estimate_.release();
    previous_grey_.release();
    console << "frame " << index_ << " is blank: "
            << (last_trusted_.empty() ? "written as read"
                                      : "written with the last trusted estimate")
            << std::endl;
    event = write_untrusted(ws, frame, FrameEvent::kBlank);
  } else if (reference_.empty()) {
    note_picture(ws.grey);
    tracks_.follow(ws.grey);
    if (index_ == 0) {
      write_as_read(ws, frame);
      event = FrameEvent::kDetected;
    } else if (take_reference(ws.grey)) {
      if (index_ != 1)
        console << "frame " << index_ << " is the first with corners: it is the reference"
                << std::endl;
      write_warped(ws, frame, last_trusted_);
      event = FrameEvent::kReference;
    } else {
      console << "frame " << index_ << " has too few corners to be the reference: written as read"
              << std::endl;
      write_as_read(ws, frame);
      event = FrameEvent::kUnwarped;
    }
  } else {
    note_picture(ws.grey);
    event = hold(ws, frame, redetect, console);
    changes_.add(change_);
    ws.grey.copyTo(previous_grey_);
  }
  if (ws.draw_display)
    for (const cv::Point2f& p : tracks_.points()) draw_feature_dot(ws.display, p);
  ws.feature_count = tracks_.count();
  return event;
}

FrameEvent PreciseCycle::hold(WorkingSet& ws, const cv::Mat& frame, bool redetect,
                              std::ostream& console) {
  const ReferenceCheck check = measure(ws.grey);
  const Trust trust = judge(check);
  ws.features_used = check.agreeing;
  if (trust == Trust::kTrusted) {
    reference_.judge(check);
    tracks_.judge(check.motion);
    if (redetect || tracks_.count() == 0)
      tracks_.restart(find_corners(ws.grey, kReferenceCorners), check.motion);
    else
      tracks_.replenish(ws.grey, check.motion, reference_.grey);
    return write_trusted(ws, frame, check.motion);
  }
  // A frame that shows the reference before this one again (the frame that
  // started this one was a flash, or the footage cut back, or was taken for
  // a cut while it faded) goes back to its view.
  if (!earlier_.image.empty()) {
    const ReferenceCheck back =
        check_against_reference(earlier_.image, ws.grey, earlier_.last_trusted, Search::kWide);
    if (judge(back) == Trust::kTrusted) {
      std::swap(held_, earlier_);
      console << "frame " << index_ << " shows the reference of frame " << held_.index
              << " again: it holds that view" << std::endl;
      tracks_.restart(find_corners(ws.grey, kReferenceCorners), back.motion);
      ws.features_used = back.agreeing;
      return write_trusted(ws, frame, back.motion);
    }
  }
  // A frame that still follows from the one before is of the same shot,
  // however little of the reference it shows now: only one that follows
  // from neither, and whose picture changed beyond the noise of late, is a
  // cut.
  const cv::Mat chained = chained_estimate();
  // Measured afresh only where the tracks were lost: something near swept
  // over them, or a cut.
  // It takes a detection and a wide search: done only when asked for.
  std::optional<cv::Mat> measured;
  const auto measured_afresh = [&]() -> const cv::Mat& {
    if (!measured) measured = measured_from_frame_before(ws.grey);
    return *measured;
  };
  if (trust == Trust::kLost && chained.empty() && measured_afresh().empty() &&
      changes_.beyond(change_) && take_reference(ws.grey)) {
    console << "frame " << index_
            << " does not match the reference (a cut?): it is the new reference" << std::endl;
    write_warped(ws, frame, last_trusted_);
    return FrameEvent::kReference;
  }
  console << "frame " << index_ << ": the estimate cannot be trusted (" << check.agreeing << " of "
          << check.usable << " corners agree";
  if (check.agreeing > 0) console << ", within " << check.rms_px << " px";
  // The motion since the frame before carries its view on best while the
  // tracks came through; where they were lost, the few reference corners
  // that agree hold it, then the frame before measured afresh.
  if (!chained.empty()) {
    console << "): written with the motion since the frame before" << std::endl;
    return write_carried(ws, frame, chained);
  }
  if (in_view(reference_, check, ws.grey.size())) {
    console << "): written with the estimate of the corners that agree" << std::endl;
    return write_carried(ws, frame, check.motion);
  }
  if (!measured_afresh().empty()) {
    console << "): written with the motion since the frame before" << std::endl;
    return write_carried(ws, frame, measured_afresh());
  }
  console << "): "
          << (last_trusted_.empty() ? "written as read" : "written with the last trusted estimate")
          << std::endl;
  return write_untrusted(ws, frame, FrameEvent::kUntrusted);
}

bool PreciseCycle::in_view(const ReferenceImage& reference, const ReferenceCheck& check,
                           cv::Size size) {
  if (check.motion.empty() || check.agreeing < kAgreeingInView || check.rms_px > kRmsForTrust)
    return false;
  float left = FLT_MAX, right = -FLT_MAX, top = FLT_MAX, bottom = -FLT_MAX;
  for (size_t k = 0; k < check.used.size(); ++k) {
    const int j = check.used[k];
    if (!check.agreed[k] || reference.dropped[j]) continue;
    const cv::Point2f p = reference.corners[j];
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  return right - left >= kSpreadInView * size.width && bottom - top >= kSpreadInView * size.height;
}

FrameEvent PreciseCycle::write_trusted(WorkingSet& ws, const cv::Mat& frame,
                                       const cv::Mat& motion) {
  last_trusted_ = motion;
  previous_estimate_ = motion;
  write_warped(ws, frame, motion);
  return FrameEvent::kWarped;
}

FrameEvent PreciseCycle::write_carried(WorkingSet& ws, const cv::Mat& frame,
                                       const cv::Mat& motion) {
  write_warped(ws, frame, motion);
  previous_estimate_ = motion;
  return FrameEvent::kUntrusted;
}

FrameEvent PreciseCycle::write_untrusted(WorkingSet& ws, const cv::Mat& frame, FrameEvent event) {
  // The next chain has to start from the motion this frame is written with, not from that of the
  // frame before.
  previous_estimate_ = last_trusted_.empty() ? cv::Mat() : last_trusted_;
  if (last_trusted_.empty())
    write_as_read(ws, frame);
  else
    write_warped(ws, frame, last_trusted_);
  return event;
}

void PreciseCycle::write_warped(WorkingSet& ws, const cv::Mat& frame, const cv::Mat& motion) {
  ws.last_motion = motion.clone();
  compensation_warp(frame, ws.last_motion, ws.adjusted);
  if (policy_.blank_border) blank_frame_border(ws.adjusted);
  ws.previous_warped = true;
}

void PreciseCycle::write_as_read(WorkingSet& ws, const cv::Mat& frame) {
  if (ws.night)
    ws.adjusted.setTo(cv::Scalar::all(0));
  else
    frame.copyTo(ws.adjusted);
  ws.previous_warped = false;
}
