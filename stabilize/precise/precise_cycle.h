// The frame cycle of --precise: the same frames, reference view, warp and
// outputs as the default cycle, with the motion measured otherwise. Tracks
// followed from frame to frame (checked forward and backward, dropped when
// they keep disagreeing, replenished where the picture is static) give a
// guess; the frame, warped by it, is checked against the reference image
// itself, which gives the estimate (a robust similarity, unrounded).
//
// What each frame becomes, with its event for the report:
//   detected   the first frame: written as read (the reference is the next)
//   reference  a new reference: written as read (the identity). The second
//              frame; the first frame with corners after a start without
//              them; a frame that matches neither the reference nor the
//              frame before it (by its tracks, or measured afresh), and whose
//              picture changed beyond the noise of late (a cut). Any but the second says so in one
//              console line.
//   warped     warped by its estimate. A frame that no longer matches the
//              reference but shows the one before it again (the new one was
//              a flash, or the footage cut back) takes up that view, with one
//              console line.
//   untrusted  too few corners agree, or they agree too loosely, or none at
//              all while the frame still follows from the one before (a
//              hard frame of the same shot, not a cut): one console line,
//              and the frame is written with the estimate of the frame
//              before carried on by the motion between the two, from the
//              tracks; where they were lost (something near swept over
//              them), with the estimate of the reference corners that agree
//              when a few agree closely over a good part of the frame, else
//              carried on by the motion measured afresh on the frame before;
//              with the last trusted estimate when none of these holds (as
//              read when there was none). The estimate is the one of the
//              guesses (the tracks', the wide search's, the path's of late)
//              that most reference corners agree with, not the largest
//              mover's
// Where two motions are present, each fit takes the scene's: the one whose
// corners cover half as much again of the picture or more (a subject in
// close-up, however many corners it holds, covers only its part, the scene
// at least a rim around it), and the other's corners are left out at once.
// Where the corners that agree lie close together (a hand hides the rest),
// the fit's rotation and scale are drawn toward the path's of late.
//   blank      a frame without a picture (all one grey level): one console
//              line, written as an untrusted frame is; never a reference
//   unwarped   before any reference, a frame with too few corners to be one:
//              one console line, written as read
// Every frame is presented: both files get every frame read.
#pragma once

#include <opencv2/core.hpp>
#include <ostream>

#include "protocol/frame_event.h"
#include "stabilize/cycle/frame_cycle.h"
#include "stabilize/cycle/working_set.h"
#include "stabilize/precise/feature_tracks.h"
#include "stabilize/precise/picture_change.h"
#include "stabilize/precise/reference_check.h"

class PreciseCycle {
 public:
  explicit PreciseCycle(const CyclePolicy& policy) : policy_(policy) {}
  // reference_ and last_trusted_ name members of this object's held_.
  PreciseCycle(const PreciseCycle&) = delete;
  PreciseCycle& operator=(const PreciseCycle&) = delete;

  // One frame into ws.adjusted. Sets ws.last_motion and ws.previous_warped
  // (the frame's warp; none when written as read), ws.feature_count (the
  // tracks) and ws.features_used (the corners that agreed). Honours ws's
  // night flag, and the 'c' and 'r' requests (ws.feature_count set to 0,
  // ws.need_detect set). Returns what became of the frame.
  FrameEvent run(WorkingSet& ws, const cv::Mat& frame, std::ostream& console);

 private:
  enum class Trust { kTrusted, kUntrusted, kLost };
  static Trust judge(const ReferenceCheck& check);
  // Enough reference corners agree with the check, closely and spread over
  // the frame, to hold it by them though they are too few to be trusted.
  static bool in_view(const ReferenceImage& reference, const ReferenceCheck& check, cv::Size size);

  // Takes this frame's picture (not a blank one) as the last, and its
  // change from the one before.
  void note_picture(const cv::Mat& grey);
  // Makes this frame the reference (the one before is kept); false when it
  // has too few corners.
  bool take_reference(const cv::Mat& grey);
  // A frame after the reference: measured, and written as it deserves.
  FrameEvent hold(WorkingSet& ws, const cv::Mat& frame, bool redetect, std::ostream& console);
  FrameEvent write_trusted(WorkingSet& ws, const cv::Mat& frame, const cv::Mat& motion);
  ReferenceCheck measure(const cv::Mat& grey);
  // An untrusted frame written with this estimate, which the next frame
  // carries on.
  FrameEvent write_carried(WorkingSet& ws, const cv::Mat& frame, const cv::Mat& motion);
  // The output of a frame that is written without an estimate of its own.
  FrameEvent write_untrusted(WorkingSet& ws, const cv::Mat& frame, FrameEvent event);
  // This frame's estimate from the frame before's and the motion between the
  // two; empty when either is missing.
  cv::Mat chained_estimate() const;
  // This frame's estimate from the frame before's and the motion between the
  // two measured afresh on the frame before's picture, where the tracks were
  // lost (something near swept over them); empty when it does not hold.
  cv::Mat measured_from_frame_before(const cv::Mat& grey) const;
  void write_warped(WorkingSet& ws, const cv::Mat& frame, const cv::Mat& motion);
  void write_as_read(WorkingSet& ws, const cv::Mat& frame);

  // A reference with what the run knows of its view.
  struct HeldReference {
    ReferenceImage image;
    cv::Mat last_trusted;  // the last trusted estimate; empty: none yet
    long index = -1;       // the frame it was taken at
  };

  const CyclePolicy policy_;
  HeldReference held_, earlier_;  // the reference, and the one before it
  ReferenceImage& reference_ = held_.image;
  cv::Mat& last_trusted_ = held_.last_trusted;
  FeatureTracks tracks_;
  // The estimate the frame before was written with, measured or chained
  // (the identity on a new reference); empty when it had none.
  cv::Mat previous_estimate_;
  cv::Mat previous_grey_;  // the picture of the frame held last
  long index_ = -1;        // of the frame in the cycle, from 0
  // The grey-level histogram of the last frame with a picture, this frame's
  // change from it, and the changes between the frames of late.
  cv::Mat previous_tones_;
  double change_ = 0;
  PictureChange changes_;
};
