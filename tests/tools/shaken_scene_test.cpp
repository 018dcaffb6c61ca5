// The scenes the held view is judged on: their truth, and that each moves
// what it says and nothing else.
#include "tools/shaken_scene.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tests/support/temp_dir.h"
#include "tools/view_error.h"

namespace {

ShakeOptions small_scene() { return shake_options({320, 240}, 12, 5, 6); }

// Share of the pixels where two frames differ at all.
double changed_share(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff, grey;
  cv::absdiff(a, b, diff);
  cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
  return static_cast<double>(cv::countNonZero(grey)) / grey.total();
}

TEST(ShakenScene, TruthReadsBackAsWritten) {
  TempDir dir;
  ShakeOptions o = small_scene();
  o.max_shift = 40;
  o.max_angle = 4;
  o.jolts = 0.3;
  o.cut = 7;
  o.black = {0, 4, 5};
  const ShakenScene scene(o);
  ASSERT_TRUE(write_truth_csv(scene, dir / "truth.csv"));

  std::vector<TruthFrame> truth;
  std::string error;
  ASSERT_TRUE(read_truth_csv(dir / "truth.csv", truth, &error)) << error;
  ASSERT_EQ(truth.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    const cv::Mat expected = scene.scene_to_frame(i);
    EXPECT_LT(cv::norm(cv::Mat(truth[i].scene_to_frame), expected, cv::NORM_INF), 1e-6) << i;
    EXPECT_EQ(truth[i].scene, i >= 7 ? 1 : 0) << i;
    EXPECT_EQ(truth[i].black, i == 0 || i == 4 || i == 5) << i;
    EXPECT_EQ(truth[i].size, cv::Size(320, 240));
  }
}

TEST(ShakenScene, NewScenesLeaveTheTextureAndShakeAsTheyWere) {
  // Foliage, walkers, black frames and a cut draw from generators of their own.
  ShakeOptions plain = small_scene(), busy = small_scene();
  busy.foliage = 1.5;
  busy.walkers = 2;
  busy.cut = 9;
  busy.black = {3};
  const ShakenScene a(plain), b(busy);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(cv::norm(a.scene_to_frame(i), b.scene_to_frame(i), cv::NORM_INF), 0) << i;
  EXPECT_EQ(cv::norm(ShakenScene(busy).frame(6), b.frame(6), cv::NORM_INF), 0);  // repeatable
  EXPECT_EQ(cv::countNonZero(b.frame(3).reshape(1)), 0);
  EXPECT_EQ(cv::countNonZero(b.ideal(3, 1).reshape(1)), 0);
}

TEST(ShakenScene, StillFoliageMovesOnlyTheCrownAndByLittle) {
  ShakeOptions o = small_scene();
  o.size = {640, 480};
  o.still = true;
  o.foliage = 1.5;
  const ShakenScene scene(o);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(cv::norm(scene.scene_to_frame(i), scene.scene_to_frame(0), cv::NORM_INF), 0);

  // The crown covers about half of the view...
  const cv::Mat crown = scene.foliage()->crown();
  const int margin = (crown.cols - 640) / 2;
  const cv::Mat view_crown = crown(cv::Rect(margin, margin, 640, 480));
  const double crown_share = cv::countNonZero(view_crown > 0.5) / double(view_crown.total());
  EXPECT_GT(crown_share, 0.4);
  EXPECT_LT(crown_share, 0.6);
  // ...holds most of the corners a tracker picks...
  cv::Mat grey;
  cv::cvtColor(scene.frame(0), grey, cv::COLOR_BGR2GRAY);
  std::vector<cv::Point2f> corners;
  cv::goodFeaturesToTrack(grey, corners, 500, 0.05, 10);
  int on_leaves = 0;
  for (const cv::Point2f& c : corners) on_leaves += view_crown.at<float>(cv::Point(c)) > 0.5;
  EXPECT_GT(on_leaves, 0.6 * corners.size()) << on_leaves << " of " << corners.size();
  // ...and is all that changes; it sways by at most its amplitude, and
  // nearly by all of it at some point.
  cv::Mat outside = view_crown == 0;
  cv::erode(outside, outside, cv::Mat(), cv::Point(-1, -1), 3);  // where the edge may sway to
  const cv::Mat f0 = scene.frame(0), f5 = scene.frame(5);
  EXPECT_EQ(cv::norm(f0, f5, cv::NORM_INF, outside), 0);
  EXPECT_GT(changed_share(f0, f5), 0.3);
  double longest = 0;
  for (int i = 0; i < 200; i += 3)
    for (int y = 0; y < crown.rows; y += 40)
      for (int x = 0; x < crown.cols; x += 40) {
        const cv::Point2d s = scene.foliage()->sway(i, {double(x), double(y)});
        longest = std::max(longest, std::hypot(s.x, s.y));
      }
  EXPECT_LE(longest, 1.5);
  EXPECT_GT(longest, 1.0);
}

TEST(ShakenScene, JoltsReachTheLargestShakeOnAFewFrames) {
  ShakeOptions o = small_scene();
  o.frames = 400;
  o.max_shift = 40;
  o.max_angle = 4;
  o.jolts = 0.1;
  const ShakenScene scene(o);
  int jolts = 0;
  for (const Similarity& s : scene.shakes()) {
    const bool jolt = std::abs(s.tx) >= 20;
    EXPECT_EQ(jolt, std::abs(s.ty) >= 20 && std::abs(s.angle_deg) >= 2);  // all parts at once
    EXPECT_LE(std::abs(s.tx), 40);
    if (!jolt) {
      EXPECT_LE(std::abs(s.tx), 10);
    }
    jolts += jolt;
  }
  EXPECT_GT(jolts, 20);
  EXPECT_LT(jolts, 65);
}

TEST(ShakenScene, AfterTheCutTheIdealHoldsTheCutFrame) {
  ShakeOptions o = small_scene();
  o.walkers = 1;
  o.cut = 6;
  const ShakenScene scene(o);
  EXPECT_EQ(scene.reference_for(5, 1), 1);
  EXPECT_EQ(scene.reference_for(6, 1), 6);
  EXPECT_EQ(scene.reference_for(11, 1), 6);
  // The cut frame is its own ideal; before it the old scene, after it the new.
  EXPECT_EQ(cv::norm(scene.ideal(6, 6), scene.frame(6), cv::NORM_INF), 0);
  EXPECT_GT(changed_share(scene.ideal(5, 1), scene.ideal(6, 1)), 0.9);
  EXPECT_EQ(cv::norm(scene.ideal(7, 6), scene.ideal(9, 6), cv::NORM_INF), 0);  // nothing moves
}

}  // namespace

TEST(ShakenScene, AStillGardenMovesOnlyItsLeavesTogetherAtSeveralScalesWithFlickeringLight) {
  ShakeOptions o = small_scene();
  o.frames = 68;
  o.still = true;
  o.garden = 1.5;
  const ShakenScene scene(o);
  const Garden& garden = *scene.garden();

  // The plants cover more than half of the view and hold most of its corners.
  const cv::Mat plants = garden.plants();
  const int margin = (plants.cols - 320) / 2;
  const cv::Mat view_plants = plants(cv::Rect(margin, margin, 320, 240));
  const double share = cv::countNonZero(view_plants > 0.5) / double(view_plants.total());
  EXPECT_GT(share, 0.5);
  EXPECT_LT(share, 0.75);
  cv::Mat grey;
  cv::cvtColor(scene.frame(0), grey, cv::COLOR_BGR2GRAY);
  std::vector<cv::Point2f> corners;
  cv::goodFeaturesToTrack(grey, corners, 500, 0.05, 10);
  int on_leaves = 0;
  for (const cv::Point2f& c : corners) on_leaves += view_plants.at<float>(cv::Point(c)) > 0.5;
  EXPECT_GT(on_leaves, 0.7 * corners.size()) << on_leaves << " of " << corners.size();

  // Nothing else changes; the light on the leaves does, beyond their sway.
  cv::Mat outside = view_plants == 0;
  cv::erode(outside, outside, cv::Mat(), cv::Point(-1, -1), 3);
  const cv::Mat f0 = scene.frame(0), f2 = scene.frame(2);
  EXPECT_EQ(cv::norm(f0, f2, cv::NORM_INF, outside), 0);
  const cv::Mat inside = view_plants > 0.99;
  EXPECT_GT(std::abs(cv::mean(f0, inside)[1] - cv::mean(f2, inside)[1]), 1.0);

  // The sway stays within its amplitude and reaches half of it; neighbouring
  // leaves move nearly alike, leaves far apart differently, and a frame's
  // sway carries over into the next.
  double longest = 0, near_apart = 0, far_apart = 0, next_frame = 0;
  for (int i = 0; i < 200; i += 3)
    for (int y = margin; y < margin + 240; y += 30)
      for (int x = margin; x < margin + 320; x += 30) {
        const cv::Point2d p(x, y), s = garden.sway(i, p);
        longest = std::max(longest, std::hypot(s.x, s.y));
        near_apart = std::max(near_apart, cv::norm(s - garden.sway(i, p + cv::Point2d(3, 0))));
        far_apart = std::max(far_apart, cv::norm(s - garden.sway(i, p + cv::Point2d(150, 0))));
        next_frame = std::max(next_frame, cv::norm(s - garden.sway(i + 1, p)));
      }
  EXPECT_LE(longest, 1.5);
  EXPECT_GT(longest, 0.75);
  EXPECT_LT(near_apart, 0.2);
  EXPECT_GT(far_apart, 0.8);
  EXPECT_LT(next_frame, 0.75);
}
