// The working set of a stabilization run: images, point arrays, flags,
// counters and lists, created on the run's first frame, sized by it and
// reused for every later frame.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

constexpr int kMaxFeatures = 500;
// Set in the tracking flags once the tracking step has run.
constexpr int kPyramidReady = 1;

// An image pyramid of one grey image, with a note of whether it was built
// from the grey image it stands beside (a detection frame builds none).
struct Pyramid {
  std::vector<cv::Mat> levels;
  bool built = false;
};

// A copy shares the images. A cycle writes in place only into images that
// the next cycle makes anew before it reads them (the grey image and pyramid
// of this frame, the display copy, the adjusted frame); images it keeps
// (reference, anchor) it assigns afresh. So a copy taken between two cycles
// puts the run back to that point (StabilizationRun::rewind).
struct WorkingSet {
  cv::Mat adjusted;          // the compensated output of the frame
  cv::Mat display;           // a plain copy of the frame with the feature dots
  bool draw_display = true;  // false when no window shows it
  cv::Mat grey, prev_grey;
  Pyramid pyramid, prev_pyramid;
  std::vector<cv::Point2f> points, prev_points;  // kMaxFeatures entries each
  std::vector<uchar> status;                     // kMaxFeatures entries

  int feature_count = 0;
  int features_used = 0;  // in this frame's estimate
  int recoveries = 0;     // times the view was found again (--recover)
  int tracking_flags = 0;
  int need_detect = 1;
  int night = 0;
  int frame_counter = 0;

  std::vector<int> index_list;
  std::vector<cv::Point2f> reference_points;
  // The last motion matrix that carried a frame onto the reference, and
  // whether the frame before this one was warped with it.
  cv::Mat last_motion;
  bool previous_warped = false;
  // The last warped frame's grey image and motion, kept once a frame goes
  // unwarped, so that features detected anew can be placed in the reference.
  cv::Mat anchor_grey, anchor_motion;
  cv::Mat reference_grey;          // the grey image of the reference frame
  std::vector<int> accepted_list;  // the camera run's per-frame survivors

  bool created() const { return !adjusted.empty(); }
  // Allocates every image and array for frames of this frame's size.
  void create(const cv::Mat& frame);
  // End of a cycle: grey images, pyramids and point arrays swap roles.
  void swap_roles();
};
