// The working set of a stabilization run: images, point arrays, flags,
// counters and lists, created on the run's first frame, sized by it and
// reused for every later frame.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

struct ReferenceImage;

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
// puts the run back to that point (StabilizationRun::rewind). Every member
// is also listed in for_each_member below.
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
  int unregistered = 0;   // frames where it could not be (--recover)
  int frame_index = -1;   // of the frame in the cycle, from 0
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
  cv::Mat reference_grey;  // the grey image of the reference frame
  // What --recover checks against: made from reference_grey when first
  // needed, never changed, reset with a new reference.
  std::shared_ptr<const ReferenceImage> reference_image;
  std::vector<int> accepted_list;  // the camera run's per-frame survivors

  bool created() const { return !adjusted.empty(); }
  // Allocates every image and array for frames of this frame's size.
  // The frame's type is the adjusted frame's: 8 or 16 bits per channel.
  void create(const cv::Mat& frame);
  // End of a cycle: grey images, pyramids and point arrays swap roles.
  void swap_roles();
};

// How a member shared by a copy may change until the copy is put back. The
// levels of a pyramid are kept while it is marked built, and made anew
// otherwise.
enum class Sharing {
  kKept,      // not at all: a cycle reads it as the copy left it
  kMadeAnew,  // its pixels: the next cycle writes them before it reads them
};

// Calls f(name, a.member, b.member, sharing) for each member of two working
// sets (the rewind check compares and deep-copies through it).
template <class A, class B, class F>
void for_each_member(A& a, B& b, F&& f) {
  f("adjusted", a.adjusted, b.adjusted, Sharing::kMadeAnew);
  f("display", a.display, b.display, Sharing::kMadeAnew);
  f("draw_display", a.draw_display, b.draw_display, Sharing::kKept);
  f("grey", a.grey, b.grey, Sharing::kMadeAnew);  // the slot of the coming frame
  f("prev_grey", a.prev_grey, b.prev_grey, Sharing::kKept);
  f("pyramid", a.pyramid, b.pyramid, Sharing::kKept);
  f("prev_pyramid", a.prev_pyramid, b.prev_pyramid, Sharing::kKept);
  f("points", a.points, b.points, Sharing::kKept);
  f("prev_points", a.prev_points, b.prev_points, Sharing::kKept);
  f("status", a.status, b.status, Sharing::kKept);
  f("feature_count", a.feature_count, b.feature_count, Sharing::kKept);
  f("features_used", a.features_used, b.features_used, Sharing::kKept);
  f("recoveries", a.recoveries, b.recoveries, Sharing::kKept);
  f("unregistered", a.unregistered, b.unregistered, Sharing::kKept);
  f("frame_index", a.frame_index, b.frame_index, Sharing::kKept);
  f("tracking_flags", a.tracking_flags, b.tracking_flags, Sharing::kKept);
  f("need_detect", a.need_detect, b.need_detect, Sharing::kKept);
  f("night", a.night, b.night, Sharing::kKept);
  f("frame_counter", a.frame_counter, b.frame_counter, Sharing::kKept);
  f("index_list", a.index_list, b.index_list, Sharing::kKept);
  f("reference_points", a.reference_points, b.reference_points, Sharing::kKept);
  f("last_motion", a.last_motion, b.last_motion, Sharing::kKept);
  f("previous_warped", a.previous_warped, b.previous_warped, Sharing::kKept);
  f("anchor_grey", a.anchor_grey, b.anchor_grey, Sharing::kKept);
  f("anchor_motion", a.anchor_motion, b.anchor_motion, Sharing::kKept);
  f("reference_grey", a.reference_grey, b.reference_grey, Sharing::kKept);
  f("reference_image", a.reference_image, b.reference_image, Sharing::kKept);
  f("accepted_list", a.accepted_list, b.accepted_list, Sharing::kKept);
  // One name a member, in order: a member added to WorkingSet and not listed
  // above stops this from compiling.
  [[maybe_unused]] auto& [adjusted, display, draw_display, grey, prev_grey, pyramid, prev_pyramid,
                          points, prev_points, status, feature_count, features_used, recoveries,
                          unregistered, frame_index, tracking_flags, need_detect, night,
                          frame_counter, index_list, reference_points, last_motion, previous_warped,
                          anchor_grey, anchor_motion, reference_grey, reference_image,
                          accepted_list] = a;
}

// The grey image tracking reads: 8 bits, also of a 16-bit frame (its high
// byte, rounded); an 8-bit frame gives the bytes it always gave, and a
// frame of any other depth a grey image of that depth, which the tracker
// refuses.
void grey_for_tracking(const cv::Mat& frame, cv::Mat& grey);
