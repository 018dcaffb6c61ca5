// A textured scene shaken frame by frame with known similarity transforms:
// the fixture of the stabilization tests, the sample clip and the benches.
// Everything follows from the options and the seed.
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tools/close_subject.h"
#include "tools/foliage.h"
#include "tools/garden.h"
#include "tools/near_object.h"
#include "tools/walkers.h"

struct Similarity {
  double angle_deg = 0, scale = 1, tx = 0, ty = 0;
};

struct ShakeOptions {
  cv::Size size{640, 480};
  int frames = 60;
  uint64_t seed = 1;
  double max_shift = 6.0;  // pixels, per axis
  double max_angle = 1.0;  // degrees
  double max_scale = 0.01;
  int movers = 0;  // discs that cross the scene on their own

  // Scenes that are hard to hold (all off by default; none changes the
  // texture or the shake that the options above give).
  double foliage = 0;  // a tree over about half the view, its leaves swaying up to this, px
  // A garden in the wind over most of the view (tools/garden.h), its leaves
  // swaying up to this, px: leaves moving together at several scales, with
  // blur and flickering light, and few corners that hold still.
  double garden = 0;
  int walkers = 0;  // textured figures walking across the scene, about 4% of the view each
  // Share of frames that jolt: each of their shake's parts is 50 to 100% of
  // its largest value, with a random sign; the other frames stay within a
  // quarter of it. 0: every frame draws evenly up to the largest value.
  double jolts = 0;
  bool still = false;  // no shake at all: every frame sees the scene unmoved
  // From this frame on the footage shows another scene (the plain texture of
  // seed + 1, without movers, foliage or walkers): a cut. -1: none.
  int cut = -1;
  std::vector<int> black;  // frames that are all zero
  // Something close before the lens (tools/near_object.h) that passes from
  // frame near_first to near_last; -1: none.
  int near_first = -1, near_last = -1;
  // A subject in close-up over most of the view that moves on its own
  // (tools/close_subject.h).
  bool close_subject = false;
  // A rolling shutter: the time from the first row's exposure to the last's,
  // as a share of the frame time (tools/rolling_shutter_frame.h). The shake
  // moves on linearly between frames, so each row sees it at its own time;
  // the middle row sees the frame's own. 0: a global shutter.
  double readout = 0;
};

// The options most clips set: the size, the length, the seed and the largest
// shake; the rest as above.
inline ShakeOptions shake_options(cv::Size size, int frames, uint64_t seed, double max_shift,
                                  double max_angle = 1.0) {
  ShakeOptions o;
  o.size = size;
  o.frames = frames;
  o.seed = seed;
  o.max_shift = max_shift;
  o.max_angle = max_angle;
  return o;
}

class ShakenScene {
 public:
  explicit ShakenScene(const ShakeOptions& options);

  int frames() const { return options_.frames; }
  cv::Size size() const { return options_.size; }
  const std::vector<Similarity>& shakes() const { return shakes_; }

  int cut() const { return options_.cut; }
  double readout() const { return options_.readout; }
  // 0 before the cut, 1 from it on.
  int scene_of(int i) const { return options_.cut >= 0 && i >= options_.cut ? 1 : 0; }
  bool is_black(int i) const;
  // The swaying tree, when the scene has one (scene coordinates).
  const Foliage* foliage() const { return foliage_.get(); }
  // The garden, when the scene has one (scene coordinates).
  const Garden* garden() const { return garden_.get(); }
  // The object before the lens, when the clip has one (frame coordinates).
  const NearObject* near_object() const { return near_.get(); }
  // The reference whose view frame i is to be held to, for a stabilizer that
  // holds `reference` (the run takes the second frame) and, at a cut, starts
  // a new reference at once: from the cut on that is the cut frame itself,
  // the first frame of the new scene. Before the cut, `reference`.
  int reference_for(int i, int reference) const;

  // 2x3 map from scene coordinates to the coordinates of frame i (its middle
  // row's, for a rolling shutter).
  cv::Mat scene_to_frame(int i) const;
  // The same at any time in frames, the shake taken linearly between frames
  // (and on beyond the first and the last at the speed it had there).
  cv::Mat scene_to_frame_at(double frame_time) const;
  // Frame i as the shaking camera saw it (all zero when it is black).
  cv::Mat frame(int i) const;
  // The scene as it was at frame i, seen through the shake of the reference
  // frame: what a perfect stabilizer makes of frame i. A black frame stays
  // black; the object before the lens is not in it. Pass reference_for(i, r) to follow a cut.
  cv::Mat ideal(int i, int reference) const;
  // The pixels of ideal(i, reference) that frame i covers, a few pixels in
  // from the edge: where a compensated frame can be compared with it.
  cv::Mat valid_mask(int i, int reference) const;

 private:
  Similarity draw_shake(cv::RNG& rng) const;
  cv::Mat scene_to_frame_of(const Similarity& s) const;
  cv::Mat scene_at(int i) const;

  ShakeOptions options_;
  cv::Mat texture_, second_texture_;
  std::vector<Similarity> shakes_;
  std::vector<bool> black_;
  std::shared_ptr<const Foliage> foliage_;
  std::shared_ptr<const Garden> garden_;
  std::shared_ptr<const Walkers> walkers_;
  std::shared_ptr<const NearObject> near_;
  std::shared_ptr<const CloseSubject> subject_;
};

// Writes every frame of the scene; false when the file cannot be made.
bool write_clip(const ShakenScene& scene, const std::string& path, int fourcc, double fps);
// frame,angle_deg,scale,tx,ty, the matrix from scene to frame (m00 to m12),
// scene (0, or 1 from the cut on), black (1 for an all-zero frame) and the
// frame's width and height; for a rolling shutter also its readout.
bool write_truth_csv(const ShakenScene& scene, const std::string& path);
