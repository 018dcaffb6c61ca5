// Large things that move on their own: a near object before the lens, a
// subject in close-up, and real footage shaken with known transforms.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "tests/support/temp_dir.h"
#include "tools/clip_writer.h"
#include "tools/shaken_footage.h"
#include "tools/shaken_scene.h"
#include "tools/view_error.h"

namespace {

cv::Mat differing(const cv::Mat& a, const cv::Mat& b, int above = 0) {
  cv::Mat diff, grey;
  cv::absdiff(a, b, diff);
  cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
  return grey > above;
}

double share(const cv::Mat& mask) { return double(cv::countNonZero(mask)) / mask.total(); }

}  // namespace

TEST(NearObject, PassesOverUpToHalfTheFrameInItsFramesAndLeavesTheRestAlone) {
  ShakeOptions plain = shake_options({320, 240}, 20, 7, 20, 2), hand = plain;
  hand.near_first = 8;
  hand.near_last = 14;
  const ShakenScene without(plain), with(hand);
  double widest = 0;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(cv::norm(without.scene_to_frame(i), with.scene_to_frame(i), cv::NORM_INF), 0);
    const cv::Mat covered = differing(without.frame(i), with.frame(i), 8);
    if (i < 8 || i > 14) {
      EXPECT_EQ(cv::countNonZero(covered), 0) << i;
      continue;
    }
    // It comes in from the right: the left third is never covered.
    EXPECT_EQ(cv::countNonZero(covered.colRange(0, 100)), 0) << i;
    widest = std::max(widest, share(covered));
  }
  EXPECT_GT(widest, 0.35);
  EXPECT_LT(widest, 0.6);
  // The ideal shows the scene behind it.
  EXPECT_EQ(cv::norm(without.ideal(11, 1), with.ideal(11, 1), cv::NORM_INF), 0);
}

TEST(CloseSubject, FillsMostOfTheViewAndMovesWhileTheSceneBehindStaysStill) {
  ShakeOptions o = shake_options({320, 240}, 30, 9, 0);
  o.still = true;
  ShakeOptions behind = o;
  o.close_subject = true;
  const ShakenScene scene(o), plain(behind);
  EXPECT_GT(share(differing(scene.frame(0), plain.frame(0), 8)), 0.5);
  // From frame 0 to 20 of a still camera only the subject moved: the
  // corners of the frame are the scene's, unchanged.
  const cv::Mat moved = differing(scene.frame(0), scene.frame(20), 8);
  EXPECT_GT(share(moved), 0.3);
  for (const cv::Rect corner : {cv::Rect(0, 0, 24, 24), cv::Rect(296, 216, 24, 24)})
    EXPECT_EQ(cv::countNonZero(moved(corner)), 0);
}

TEST(ShakenFootage, EachFrameIsTheClipsFrameMovedByItsTruth) {
  TempDir dir;
  ShakeOptions so = shake_options({160, 120}, 6, 3, 0);
  so.still = true;
  const ShakenScene source(so);
  ASSERT_TRUE(write_clip(source, dir / "in.avi", lossless_fourcc(), 20));
  FootageShake shake;
  shake.seed = 12;
  std::string error;
  ASSERT_TRUE(shake_footage(dir / "in.avi", dir / "out.avi", lossless_fourcc(), 20,
                            dir / "truth.csv", shake, &error))
      << error;
  std::vector<TruthFrame> truth;
  ASSERT_TRUE(read_truth_csv(dir / "truth.csv", truth, &error)) << error;
  ASSERT_EQ(truth.size(), 6u);
  cv::VideoCapture out(dir / "out.avi", cv::CAP_FFMPEG);
  double largest_move = 0;
  for (int i = 0; i < 6; ++i) {
    cv::Mat frame, expected;
    ASSERT_TRUE(out.read(frame)) << i;
    cv::warpAffine(source.frame(i), expected, cv::Mat(truth[i].scene_to_frame), frame.size(),
                   cv::INTER_LINEAR, cv::BORDER_REFLECT);
    EXPECT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0) << i;
    largest_move = std::max(largest_move, std::abs(truth[i].scene_to_frame(0, 2)));
    EXPECT_EQ(truth[i].size, cv::Size(160, 120));
  }
  EXPECT_GT(largest_move, 2.0);  // shaken, not copied
}
