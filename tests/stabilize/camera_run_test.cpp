// The camera run driven through an in-memory host standing in for camera 0.
#include <gtest/gtest.h>

#include "stabilize/cycle/stabilization_run.h"
#include "tests/support/scripted_host.h"
#include "tools/image_compare.h"
#include "tools/squares_clip.h"

namespace {

std::vector<cv::Mat> frames_of(const SquaresClip& clip) {
  std::vector<cv::Mat> frames;
  for (int i = 0; i < clip.frames; ++i) frames.push_back(clip.frame(i));
  return frames;
}

// The frame with the border bands of the camera run blackened.
cv::Mat with_black_border(const cv::Mat& frame) {
  cv::Mat out = frame.clone();
  const int w = out.cols, h = out.rows;
  out(cv::Range(1, 50), cv::Range(1, w)).setTo(cv::Scalar::all(0));
  out(cv::Range(h - 49, h), cv::Range(1, w)).setTo(cv::Scalar::all(0));
  out(cv::Range(1, h), cv::Range(1, 50)).setTo(cv::Scalar::all(0));
  out(cv::Range(1, h), cv::Range(w - 49, w)).setTo(cv::Scalar::all(0));
  return out;
}

bool same(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF) == 0; }

// Squares near the edges too, so that rows and columns 0 and the bands
// carry picture.
SquaresClip edge_squares() {
  SquaresClip clip = squares_in_quadrants({320, 240}, 2);
  clip.squares.push_back({0, 100});
  clip.squares.push_back({150, 0});
  clip.squares.push_back({290, 210});
  return clip;
}

TEST(CameraRun, NoCameraWritesOneLineToStandardErrorAndNothingElse) {
  ScriptedHost host;
  host.source_opens = false;
  EXPECT_EQ(host.run(RunKind::kCamera), RunEnd::kUnreadable);
  EXPECT_EQ(host.errors(), "Could not initialize capturing...\n");
  EXPECT_EQ(host.alerts, std::vector<std::string>{"Could not initialize capturing..."});
  EXPECT_EQ(host.console(), "");
  EXPECT_TRUE(host.windows.empty());
  EXPECT_TRUE(host.writers_created.empty());
}

TEST(CameraRun, FirstFramePlainSecondWarpedWithTheIdentityAndBlackBands) {
  ScriptedHost host;
  SquaresClip clip = edge_squares();
  clip.jump_frame = 1000;
  host.frames = frames_of(clip);
  ASSERT_EQ(host.run(RunKind::kCamera), RunEnd::kEndOfInput);
  const RecordedVideo& adjusted = host.file("adjusted.avi");
  EXPECT_EQ(adjusted.settings.fourcc, fourcc('X', 'V', 'I', 'D'));
  EXPECT_EQ(host.file("original.avi").settings.fourcc, fourcc('X', 'V', 'I', 'D'));
  ASSERT_EQ(adjusted.frames.size(), host.frames.size());
  EXPECT_TRUE(same(adjusted.frames[0], host.frames[0]));
  EXPECT_GT(psnr(adjusted.frames[1], with_black_border(host.frames[1])), 45);
  // Row 0 and column 0 keep the picture of the squares there.
  EXPECT_GT(cv::countNonZero(adjusted.frames[1].row(0).reshape(1)), 0);
  EXPECT_GT(cv::countNonZero(adjusted.frames[1].col(0).reshape(1)), 0);
  EXPECT_EQ(host.console(), "");
}

TEST(CameraRun, AFailedEstimateDropsTheFrameAndTakesANewReference) {
  // At frame 5 every square jumps up and left by 25 pixels: every feature
  // fails the displacement test and there is nothing to estimate from.
  SquaresClip clip = squares_in_quadrants({320, 240}, 2);
  clip.jumping = {0, 1, 2, 3, 4, 5, 6, 7};
  ScriptedHost host;
  host.frames = frames_of(clip);
  ASSERT_EQ(host.run(RunKind::kCamera), RunEnd::kEndOfInput);
  EXPECT_EQ(host.console(), "cannot get the transform matrix!!\n\n");

  const auto& original = host.file("original.avi").frames;
  const auto& adjusted = host.file("adjusted.avi").frames;
  ASSERT_EQ(original.size(), 9u);
  ASSERT_EQ(adjusted.size(), 9u);
  // Frame 5 is in neither file.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(same(original[i], host.frames[i])) << i;
  for (int i = 5; i < 9; ++i) EXPECT_TRUE(same(original[i], host.frames[i + 1])) << i;
  // Frame 6 is a detection frame; frame 7 the new reference.
  EXPECT_TRUE(same(adjusted[5], host.frames[6]));
  EXPECT_GT(psnr(adjusted[6], with_black_border(host.frames[7])), 45);
  EXPECT_GT(psnr(adjusted[8], with_black_border(host.frames[9])), 45);
}

TEST(CameraRun, FeaturesThatJumpAreLeftOutOfOneFrameOnly) {
  SquaresClip clip = squares_in_quadrants({320, 240}, 2);
  clip.jumping = {2};
  ScriptedHost host;
  host.frames = frames_of(clip);
  ASSERT_EQ(host.run(RunKind::kCamera), RunEnd::kEndOfInput);
  EXPECT_EQ(host.console(), "");
  EXPECT_EQ(host.file("adjusted.avi").frames.size(), 10u);
  // The jumped square is still dotted in the frame of its jump.
  cv::Mat dots;
  cv::absdiff(host.shown[5].second, host.frames[5], dots);
  const cv::Point jumped = clip.squares[2] - cv::Point(clip.jump, clip.jump);
  EXPECT_GT(cv::countNonZero(dots(cv::Rect(jumped - cv::Point(4, 4), cv::Size(32, 32))).reshape(1)),
            0);
}

TEST(CameraRun, KeyCSkipsOneFrameDetectsAgainAndKeepsTheReference) {
  SquaresClip clip = edge_squares();
  clip.jump_frame = 1000;
  ScriptedHost host;
  host.frames = frames_of(clip);
  host.keys = {{3, 'c'}, {1, 'C'}};
  ASSERT_EQ(host.run(RunKind::kCamera), RunEnd::kEndOfInput);
  const auto& adjusted = host.file("adjusted.avi").frames;
  EXPECT_GT(psnr(adjusted[2], with_black_border(host.frames[2])), 45);  // 'C' did nothing
  EXPECT_TRUE(same(adjusted[4], host.frames[4]));  // not tracked: no warp, no border
  EXPECT_TRUE(same(adjusted[5], host.frames[5]));  // detection frame
  EXPECT_GT(psnr(adjusted[6], with_black_border(host.frames[6])), 45);
}

TEST(CameraRun, EscapeEndsTheRunWithBothFilesClosed) {
  SquaresClip clip = edge_squares();
  ScriptedHost host;
  host.frames = frames_of(clip);
  host.keys = {{2, 27}};
  ASSERT_EQ(host.run(RunKind::kCamera), RunEnd::kEscape);
  EXPECT_EQ(host.file("original.avi").frames.size(), 3u);
  EXPECT_EQ(host.file("adjusted.avi").frames.size(), 3u);
  EXPECT_TRUE(host.file("original.avi").released && host.file("adjusted.avi").released);
}

}  // namespace
