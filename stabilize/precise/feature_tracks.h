// The frame-to-frame tracks of the precise tracker: corners followed from
// each frame into the next, each with the place in the reference it stands
// for. They give the guess that the check against the reference starts
// from, and they notice a cut (most of them lost at once). A track lives on
// only while tracking it back lands where it started (a corner that slipped
// onto another point does not) and while it agrees with the frames'
// estimates (corners on leaves and walkers stop agreeing and are dropped).
// New corners are added where the frame shows what the reference shows, so
// the count does not wither.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "stabilize/precise/robust_similarity.h"

// Of two motions, the second is the scene's when its corners cover half as
// much again of the picture as the largest's: a subject in close-up may
// leave the scene only a rim around it.
constexpr double kSceneCover = 1.5;

class FeatureTracks {
 public:
  int count() const { return static_cast<int>(at_.size()); }
  const std::vector<cv::Point2f>& points() const { return at_; }

  // Builds this frame's pyramid and follows the tracks into it from the
  // previous frame's. Returns how many tracks there were before.
  int follow(const cv::Mat& grey);
  // The tracks' own estimate: their positions onto their reference places.
  SimilarityFit estimate() const;
  // The motion of the frame followed last onto the frame before it, from the
  // tracks that came through (robust, refined on the agreeing ones); empty
  // when too few came through for the two frames to be of one shot.
  cv::Mat frame_to_frame() const;
  // Counts, on a frame whose estimate is trusted, which tracks disagree with
  // it, and drops those that keep disagreeing.
  void judge(const cv::Mat& motion);
  // Adds corners up to the target count where the frame, warped by its
  // estimate, shows what the reference shows.
  void replenish(const cv::Mat& grey, const cv::Mat& motion, const cv::Mat& reference_grey);
  // Starts anew with these corners of the frame followed last, placed in the
  // reference by its motion.
  void restart(const std::vector<cv::Point2f>& corners, const cv::Mat& motion);
  void clear();
  // The frame followed last cannot be tracked from (a blank frame): the next
  // follow() starts nothing.
  void forget_frame();

 private:
  void keep(const std::vector<uchar>& kept);

  std::vector<cv::Point2f> at_, in_reference_;
  // Where the tracks that came through the last follow() were in the frame
  // before (empty when it started nothing), and how many there were then.
  std::vector<cv::Point2f> came_from_;
  int followed_ = 0;
  std::vector<int> misses_;
  std::vector<cv::Mat> pyramid_, prev_pyramid_;
};

// Up to `count` corners of a grey image (where the mask allows), refined to
// sub-pixel precision.
std::vector<cv::Point2f> find_corners(const cv::Mat& grey, int count,
                                      const cv::Mat& mask = cv::Mat());
