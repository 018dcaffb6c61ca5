// A rolling shutter's readout: the warp puts every row of a frame read row
// by row back to its middle row's pose, so that it matches the same frame
// through a global shutter; the refit and the estimate find the motion and
// the readout from the corners of consecutive frames; the option's values.
#include "stabilize/path/rolling_shutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "stabilize/path/similarity.h"
#include "tools/rolling_shutter_frame.h"
#include "tools/shaken_scene.h"

namespace {

const cv::Size kSize(320, 240);

ShakeOptions shake(double readout, int frames = 6) {
  ShakeOptions options = shake_options(kSize, frames, 5, 5.0, 1.0);
  options.readout = readout;
  return options;
}

// Frame t into t - 1, from the truth.
cv::Matx23d true_to_previous(const ShakenScene& scene, int t) {
  return compose(cv::Matx23d(scene.scene_to_frame(t - 1)),
                 top_rows(full(cv::Matx23d(scene.scene_to_frame(t))).inv()));
}

std::vector<cv::Matx23d> true_motions(const ShakenScene& scene) {
  std::vector<cv::Matx23d> motions = {cv::Matx23d(1, 0, 0, 0, 1, 0)};
  for (int t = 1; t < scene.frames(); ++t) motions.push_back(true_to_previous(scene, t));
  return motions;
}

cv::Point2d apply(const cv::Matx23d& m, cv::Point2d p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

// Where frame t's scene point shows in frame t as read, row by row: found
// by following the row's own time, as the sensor does.
cv::Point2d as_read(const ShakenScene& scene, int t, double readout, cv::Point2d scene_point) {
  cv::Point2d p = apply(cv::Matx23d(scene.scene_to_frame(t)), scene_point);
  for (int k = 0; k < 8; ++k)
    p = apply(cv::Matx23d(scene.scene_to_frame_at(
                  row_time(t, static_cast<int>(std::lround(p.y)), kSize.height, readout))),
              scene_point);
  return p;
}

// The corners of consecutive frames as read: a grid of scene points seen by
// each pair.
std::vector<FramePairs> read_pairs(const ShakenScene& scene, double readout) {
  std::vector<FramePairs> pairs(scene.frames());
  const cv::Matx33d to_scene = full(cv::Matx23d(scene.scene_to_frame(0))).inv();
  for (int t = 1; t < scene.frames(); ++t)
    for (int gy = 1; gy < 12; ++gy)
      for (int gx = 1; gx < 16; ++gx) {
        const cv::Point2d s = apply(top_rows(to_scene),
                                    cv::Point2d(gx * kSize.width / 16.0, gy * kSize.height / 12.0));
        pairs[t].here.push_back(as_read(scene, t, readout, s));
        pairs[t].there.push_back(as_read(scene, t - 1, readout, s));
      }
  return pairs;
}

double mean_difference(const cv::Mat& a, const cv::Mat& b, int margin) {
  const cv::Rect inner(margin, margin, a.cols - 2 * margin, a.rows - 2 * margin);
  return cv::norm(a(inner), b(inner), cv::NORM_L1) / (inner.area() * a.channels());
}

}  // namespace

TEST(RollingShutter, TheWarpPutsEveryRowBackToItsMiddleRowsPose) {
  const ShakenScene global(shake(0));
  const ShakenScene rolling(shake(0.9));
  const std::vector<cv::Matx23d> motions = true_motions(rolling);
  const std::vector<bool> measured = {false, true, true, true, true, true};
  const std::vector<ReadoutMotion> bends = readout_motions(motions, measured, 0.9);
  const cv::Matx23d identity(1, 0, 0, 0, 1, 0);
  for (int t = 1; t < 5; ++t) {
    SCOPED_TRACE(t);
    const cv::Mat read = rolling.frame(t), through_global = global.frame(t);
    cv::Mat corrected;
    readout_warp(read, identity, bends[t], corrected);
    const double before = mean_difference(read, through_global, 24);
    const double after = mean_difference(corrected, through_global, 24);
    EXPECT_GT(before, 2.0);
    EXPECT_LT(after, 0.15 * before);
    EXPECT_LT(after, 1.0);
    // For a frame that is measured: the rows that reach beyond the frame
    // take its nearest edge, not black; inside, the same bytes.
    cv::Mat edged;
    EXPECT_GT(readout_warp(read, identity, bends[t], edged, true), 0);
    cv::Mat grey;
    cv::cvtColor(edged, grey, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::countNonZero(grey == 0), 0);
    EXPECT_EQ(mean_difference(edged, corrected, 24), 0);
    // The two ways between a row's pose and the middle row's are inverse.
    for (const cv::Point2d p : {cv::Point2d(10, 5), cv::Point2d(300, 230), cv::Point2d(160, 120)}) {
      const cv::Point2d back =
          middle_position(bends[t], kSize.height, read_position(bends[t], kSize.height, p));
      EXPECT_LT(cv::norm(back - p), 1e-3);
    }
  }
}

TEST(RollingShutter, TheMotionAndTheReadoutComeFromTheCornersOfConsecutiveFrames) {
  constexpr int kFrames = 16;
  std::vector<bool> measured(kFrames, true);
  measured[0] = false;
  for (const double readout : {0.0, 0.4, 0.9}) {
    SCOPED_TRACE(readout);
    const ShakenScene scene(shake(readout, kFrames));
    const std::vector<FramePairs> pairs = read_pairs(scene, readout);
    std::vector<cv::Matx23d> measured_motion(scene.frames(), cv::Matx23d(1, 0, 0, 0, 1, 0));
    // The motion a whole-frame fit gives is a start; the refit takes the
    // readout's bend out of it.
    const ReadoutEstimate estimate =
        estimate_readout(measured_motion, measured, pairs, kSize.height);
    EXPECT_TRUE(estimate.told);
    EXPECT_NEAR(estimate.readout, readout, 0.05);
    const std::vector<cv::Matx23d> refit =
        readout_refit(measured_motion, measured, pairs, kSize.height, readout);
    const std::vector<cv::Matx23d> truth = true_motions(scene);
    for (int t = 1; t < scene.frames(); ++t)
      for (const cv::Point2d p : {cv::Point2d(0, 0), cv::Point2d(319, 239)})
        EXPECT_LT(cv::norm(apply(refit[t], p) - apply(truth[t], p)), 0.3) << "frame " << t;
  }
}

TEST(RollingShutter, StillFramesDoNotTellTheReadout) {
  ShakeOptions options = shake(0.8);
  options.still = true;
  const ShakenScene scene(options);
  const std::vector<bool> measured = {false, true, true, true, true, true};
  const ReadoutEstimate estimate =
      estimate_readout(std::vector<cv::Matx23d>(6, cv::Matx23d(1, 0, 0, 0, 1, 0)), measured,
                       read_pairs(scene, 0.8), kSize.height);
  EXPECT_FALSE(estimate.told);
  EXPECT_EQ(estimate.readout, 0);
}

TEST(RollingShutter, TheOptionTakesOffAutoOrAReadoutFromZeroToOne) {
  const struct {
    const char* text;
    bool valid, estimate;
    double readout;
  } cases[] = {{"off", true, false, 0},    {"auto", true, true, 0},     {"0", true, false, 0},
               {"0.8", true, false, 0.8},  {"1", true, false, 1},       {"1e-1", true, false, 0.1},
               {"nan", false, false, 0},   {"inf", false, false, 0},    {"-0", true, false, 0},
               {"-0.01", false, false, 0}, {"1.0001", false, false, 0}, {"0x1", false, false, 0},
               {" 0.5", false, false, 0},  {"0.5 ", false, false, 0},   {"", false, false, 0},
               {"Auto", false, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RollingShutter choice{true, 0.5};
    ASSERT_EQ(parse_rolling_shutter(c.text, choice), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(choice.estimate, c.estimate);
    EXPECT_DOUBLE_EQ(choice.readout, c.readout);
  }
}
