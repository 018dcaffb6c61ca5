// The tracking core's single operations: region filter, displacement test,
// motion estimate, border blanking.
#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "stabilize/cycle/detect_features.h"
#include "stabilize/cycle/feature_checks.h"
#include "stabilize/cycle/quadrant_points.h"
#include "stabilize/cycle/rigid_motion.h"
#include "stabilize/cycle/track_features.h"
#include "stabilize/warp/compensation.h"

namespace {

TEST(SelectQuadrantPoints, KeepsOnlyPointsStrictlyInsideAQuadrant) {
  const cv::Mat image(480, 640, CV_8UC3);  // W2 = 320, H2 = 240
  const std::vector<cv::Point2f> points = {
      {10, 10},            // 0 kept
      {0, 10},             // 1 column 0
      {10, 0},             // 2 row 0
      {0.9f, 10},          // 3 truncates to column 0
      {320, 10},           // 4 centre column
      {320.7f, 10},        // 5 truncates to the centre column
      {10, 240},           // 6 centre row
      {321, 241},          // 7 kept (bottom right)
      {639.9f, 479},       // 8 kept: truncates to the last column and row
      {640, 100},          // 9 right edge
      {100, 480},          // 10 bottom edge
      {-0.5f, 10},         // 11 truncates to 0
      {-5, 10},            // 12 negative
      {319.99f, 239.99f},  // 13 kept (top left, just before the centre)
  };
  const std::vector<int> kept = select_quadrant_points(image, points.data(), int(points.size()));
  EXPECT_EQ(kept, (std::vector<int>{0, 7, 8, 13}));
  EXPECT_TRUE(select_quadrant_points(image, points.data(), 0).empty());
  EXPECT_EQ(select_quadrant_points(image, points.data(), 1), (std::vector<int>{0}));
}

TEST(DisplacementTest, FailsOnlyWhenXAndYBothDropBy20OrMore) {
  struct Case {
    cv::Point2f previous, current;
    bool passes;
  } cases[] = {
      {{100, 100}, {80, 80}, false},   // both dropped by exactly 20
      {{100, 100}, {50, 40}, false},   // both dropped by more
      {{100, 100}, {75, 81}, true},    // x by 25, y by 19
      {{100, 100}, {200, 200}, true},  // both rose by 100
      {{100, 100}, {120, 60}, true},   // only y dropped
      {{30, 30}, {0, 0}, false},       // a lost feature moved to the origin
      {{19, 30}, {0, 0}, true},        // ... from too near the origin to fail
      {{100.0f, 100.0f}, {80.00001f, 80.0f}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(passes_displacement_test(c.previous, c.current), c.passes)
        << c.previous << " -> " << c.current;
}

TEST(EstimateRigidMotion, RoundsPositionsBeforeEstimating) {
  // Rounded (halves to even), the current points are the reference points.
  const std::vector<cv::Point2f> reference = {{10, 20}, {12, 22}, {30, 40}, {100, 10}};
  const std::vector<cv::Point2f> current = {
      {10.5f, 20.5f}, {11.5f, 21.5f}, {30.4f, 39.6f}, {99.5f, 10.5f}};
  const cv::Mat m = estimate_rigid_motion(reference.data(), current.data(), {0, 1, 2, 3});
  ASSERT_EQ(m.rows, 2);
  const cv::Mat identity = (cv::Mat_<double>(2, 3) << 1, 0, 0, 0, 1, 0);
  EXPECT_LT(cv::norm(m, identity, cv::NORM_INF), 1e-9) << m;
}

TEST(EstimateRigidMotion, CarriesCurrentOntoReference) {
  std::vector<cv::Point2f> reference, current;
  for (int i = 0; i < 20; ++i) {
    reference.emplace_back(float(37 * i % 300 + 20), float(53 * i % 200 + 20));
    current.push_back(reference.back() + cv::Point2f(7, -4));
  }
  std::vector<int> all(20);
  for (int i = 0; i < 20; ++i) all[i] = i;
  const cv::Mat m = estimate_rigid_motion(reference.data(), current.data(), all);
  ASSERT_EQ(m.type(), CV_64F);
  const cv::Mat expected = (cv::Mat_<double>(2, 3) << 1, 0, -7, 0, 1, 4);
  EXPECT_LT(cv::norm(m, expected, cv::NORM_INF), 1e-6) << m;
}

TEST(EstimateRigidMotion, NoPairsGiveAMatrixWithoutRows) {
  const std::vector<cv::Point2f> points = {{10, 10}};
  EXPECT_EQ(estimate_rigid_motion(points.data(), points.data(), {}).rows, 0);
}

TEST(BlankFrameBorder, BlackensBandsOf49PixelsButNotRowAndColumnZero) {
  cv::Mat image(480, 640, CV_8UC3, cv::Scalar(10, 20, 30));
  blank_frame_border(image);
  const auto black = [&](int r, int c) { return image.at<cv::Vec3b>(r, c) == cv::Vec3b(0, 0, 0); };
  for (int r : {1, 49, 431, 479})
    for (int c : {1, 320, 639}) EXPECT_TRUE(black(r, c)) << r << "," << c;
  for (int c : {1, 49, 591, 639}) EXPECT_TRUE(black(240, c)) << c;
  for (int r : {50, 430}) EXPECT_FALSE(black(r, 320)) << r;
  for (int c : {50, 590}) EXPECT_FALSE(black(240, c)) << c;
  for (int c : {0, 1, 320, 639}) EXPECT_FALSE(black(0, c)) << c;
  for (int r : {0, 1, 240, 479}) EXPECT_FALSE(black(r, 0)) << r;
  EXPECT_EQ(cv::countNonZero(image.reshape(1) == 0), 3 * (480 * 640 - 381 * 541 - 640 - 479));
}

TEST(BlankFrameBorder, ClampsItsBandsOnSmallFrames) {
  for (const cv::Size size : {cv::Size(30, 30), cv::Size(1, 1), cv::Size(60, 20)}) {
    cv::Mat image(size, CV_8UC3, cv::Scalar::all(7));
    blank_frame_border(image);
    for (int c = 0; c < size.width; ++c) EXPECT_EQ(image.at<cv::Vec3b>(0, c)[0], 7);
    for (int r = 0; r < size.height; ++r) EXPECT_EQ(image.at<cv::Vec3b>(r, 0)[0], 7);
    EXPECT_EQ(cv::countNonZero(image.reshape(1) == 7), 3 * (size.width + size.height - 1));
  }
}

}  // namespace

namespace {

TEST(TrackFeatures, NeverTracksOnAPyramidOfAnotherFrame) {
  // A scene and the same scene moved right by 3 and down by 2 pixels.
  cv::Mat scene(240, 320, CV_8UC1, cv::Scalar(0));
  for (int i = 0; i < 12; ++i)
    scene(cv::Rect(20 + 25 * i, 30 + (i % 4) * 45, 14, 14)).setTo(cv::Scalar(200 + i * 4));
  cv::Mat moved(scene.size(), CV_8UC1, cv::Scalar(0));
  scene(cv::Rect(0, 0, 317, 238)).copyTo(moved(cv::Rect(3, 2, 317, 238)));

  std::vector<cv::Point2f> prev_points(kMaxFeatures), points(kMaxFeatures);
  int count = 0;
  detect_features(scene, prev_points, count);
  ASSERT_GT(count, 20);

  // The previous pyramid slot holds a pyramid of some other image and says
  // so: the tracking step must build the right one first.
  Pyramid stale, current;
  cv::buildOpticalFlowPyramid(cv::Mat(scene.size(), CV_8UC1, cv::Scalar(90)), stale.levels,
                              cv::Size(10, 10), 3);
  stale.built = false;
  std::vector<uchar> status(kMaxFeatures);
  int flags = kPyramidReady;
  track_features(scene, moved, stale, current, prev_points, points, count, status, flags);
  EXPECT_TRUE(current.built);
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(status[i]) << i;
    EXPECT_NEAR(points[i].x - prev_points[i].x, 3, 0.1) << i;
    EXPECT_NEAR(points[i].y - prev_points[i].y, 2, 0.1) << i;
  }
  EXPECT_EQ(flags & kPyramidReady, kPyramidReady);
  // Entries past the count are left alone.
  EXPECT_EQ(points[count], cv::Point2f());
}

TEST(TrackFeatures, FindsExactlyWhatTheTrackerFindsOnThePlainImagesFrameAfterFrame) {
  // A textured scene drifting by fractions of a pixel, tracked through the
  // kept pyramids as the frame cycle does (their derivatives made anew each
  // frame in buffers kept between calls), and frame by frame by the plain
  // tracker on the two images: the same points to the last bit. Two sizes,
  // so that the kept buffers also change size.
  cv::RNG rng(7);
  for (const cv::Size size : {cv::Size(320, 240), cv::Size(200, 150)}) {
    SCOPED_TRACE(size);
    cv::Mat scene(size.height + 40, size.width + 40, CV_8UC1);
    rng.fill(scene, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(scene, scene, cv::Size(7, 7), 2);
    std::vector<cv::Mat> greys;
    for (int i = 0; i < 5; ++i) {
      const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, -0.7 * i, 0, 1, -0.4 * i);
      cv::Mat grey;
      cv::warpAffine(scene, grey, shift, scene.size());
      greys.push_back(grey(cv::Rect(20, 20, size.width, size.height)).clone());
    }
    std::vector<cv::Point2f> prev_points(kMaxFeatures), points(kMaxFeatures);
    int count = 0;
    detect_features(greys[0], prev_points, count);
    ASSERT_GT(count, 50);
    Pyramid prev_pyramid, pyramid;
    std::vector<uchar> status(kMaxFeatures);
    int flags = 0;
    for (size_t i = 1; i < greys.size(); ++i) {
      SCOPED_TRACE(i);
      track_features(greys[i - 1], greys[i], prev_pyramid, pyramid, prev_points, points, count,
                     status, flags);
      std::vector<cv::Point2f> from(prev_points.begin(), prev_points.begin() + count), plain;
      std::vector<uchar> plain_status;
      cv::calcOpticalFlowPyrLK(greys[i - 1], greys[i], from, plain, plain_status, cv::noArray(),
                               cv::Size(10, 10), 3, tracking_criteria());
      for (int k = 0; k < count; ++k) {
        ASSERT_EQ(status[k], plain_status[k]) << k;
        ASSERT_EQ(std::memcmp(&points[k], &plain[k], sizeof(cv::Point2f)), 0)
            << k << ": " << points[k] << " " << plain[k];
      }
      std::swap(prev_pyramid, pyramid);
      pyramid.built = false;
      prev_points = points;
    }
  }
}

TEST(DetectFeatures, FindsTheFourCornersOfEverySquareAndKeepsOldEntriesPastTheCount) {
  cv::Mat grey(240, 320, CV_8UC1, cv::Scalar(0));
  grey(cv::Rect(40, 40, 24, 24)).setTo(cv::Scalar(255));
  grey(cv::Rect(200, 150, 24, 24)).setTo(cv::Scalar(255));
  std::vector<cv::Point2f> points(kMaxFeatures, cv::Point2f(-7, -7));
  int count = -1;
  detect_features(grey, points, count);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(points[8], cv::Point2f(-7, -7));
  detect_features(cv::Mat(240, 320, CV_8UC1, cv::Scalar(0)), points, count);
  EXPECT_EQ(count, 0);
}

}  // namespace
