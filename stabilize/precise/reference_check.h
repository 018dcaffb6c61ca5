// The check of a frame against the reference image itself: the frame's grey
// image, warped by a guess of its motion, shows every static reference
// corner where the reference shows it. Reference corners tracked from the
// reference into the warped frame give the guess's error, and the corrected
// estimate owes nothing to the frames in between: it does not drift. The
// near search has a small window, so that parts moving inside it (leaves)
// drag it little; the wide one finds the view again from far off (after a
// blackout, or when the frame-to-frame tracks were lost in a jolt).
#pragma once

#include <opencv2/core.hpp>
#include <vector>

struct ReferenceCheck;

// How a reference keeps its corners' wobble: the weight of the newest
// residual in the running RMS, and the wobble at which a corner's weight in
// the near fit is a half (where a new corner starts). A long memory learns
// slowly: `mean_first` gives the first frames more, as a plain mean of the
// residuals so far beside the starting wobble counted twice would.
struct WobbleMeasure {
  float follow = 0.2f;
  float scale_px = 0.08f;
  bool mean_first = false;
};

struct ReferenceImage {
  cv::Mat grey;
  std::vector<cv::Mat> pyramid;
  std::vector<cv::Point2f> corners;
  // A corner that keeps disagreeing with the estimates sits on something
  // that moves and is left out; one left out that keeps agreeing again is
  // taken back. The streak counts the frames in a row of either.
  std::vector<int> streak;
  std::vector<uchar> dropped;
  // How far each corner has strayed from the trusted estimates of late (a
  // running RMS of its residual, px). A corner on the still picture stays
  // within a few hundredths; one on leaves that sway with their neighbours
  // wanders by tenths, and the near fit gives it little weight.
  std::vector<float> wobble;
  WobbleMeasure wobble_measure;
  // A second motion is the scene's when its corners cover this many times
  // the area of the largest motion's.
  double scene_cover = 2.0;
  int judged = 0;  // frames judged since the reference was taken

  bool empty() const { return grey.empty(); }
  // Makes this grey image the reference, with the corners found on it.
  void take(const cv::Mat& grey, const std::vector<cv::Point2f>& corners,
            WobbleMeasure measure = {}, double cover = 2.0);
  // Counts, on a frame whose estimate is trusted, which corners disagreed.
  void judge(const ReferenceCheck& check);
};

struct ReferenceCheck {
  cv::Mat motion;     // the corrected estimate, frame to reference; empty: none
  int usable = 0;     // corners in use that the warped frame covers
  int agreeing = 0;   // of them, those that agree with the corrected estimate
  double rms_px = 0;  // of their residuals
  cv::Mat warped;     // the grey frame warped by the last guess, around the corners
  // The corners measured (those left out too), whether each agreed, and its
  // residual from the estimate (px; negative when it was not found).
  std::vector<int> used;
  std::vector<uchar> agreed;
  std::vector<float> residual;
  // Whether each was on a motion of its own that the estimate left aside
  // (a subject that moves apart from the scene).
  std::vector<uchar> apart;
};

enum class Search { kNear, kWide };

// `predicted`, when given, is what the frame's path leads to expect: the
// near fit's rotation and scale are drawn toward its own where the corners
// that agree lie close together.
ReferenceCheck check_against_reference(const ReferenceImage& reference, const cv::Mat& grey,
                                       const cv::Mat& guess, Search search,
                                       const cv::Mat& predicted = cv::Mat());
