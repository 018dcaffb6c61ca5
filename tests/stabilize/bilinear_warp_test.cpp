#include "stabilize/warp/bilinear_warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

struct WarpCase {
  const char* name;
  cv::Size size;
  double angle_degrees, scale, dx, dy;
};

cv::Mat textured(cv::Size size, int seed) {
  cv::Mat image(size, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  return image;
}

cv::Mat similarity(const WarpCase& c) {
  const cv::Point2f centre(c.size.width / 2.f, c.size.height / 2.f);
  cv::Mat m = cv::getRotationMatrix2D(centre, c.angle_degrees, c.scale);
  m.at<double>(0, 2) += c.dx;
  m.at<double>(1, 2) += c.dy;
  return m;
}

cv::Mat opencv_warp(const cv::Mat& src, const cv::Mat& m, cv::Size size) {
  cv::Mat dst;
  cv::warpAffine(src, dst, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  return dst;
}

}  // namespace

// Byte for byte what cv::warpAffine gives: the shakes of a hand-held camera,
// sub-pixel shifts on both sides of zero, turns and zooms that move the
// frame partly or wholly out of view, and sizes whose rows end inside a
// group of eight pixels.
TEST(BilinearWarp, GivesTheBytesOfOpenCvsWarp) {
  if (!bilinear_warp_has_avx2()) GTEST_SKIP() << "no AVX2 path in this build or on this CPU";
  const WarpCase cases[] = {
      {"identity", {64, 48}, 0, 1, 0, 0},
      {"hand shake", {640, 480}, 0.7, 1.004, -3.37, 2.81},
      {"sub-pixel left", {97, 61}, 0, 1, -0.4, 0.03},
      {"sub-pixel right", {97, 61}, 0, 1, 0.49, -0.51},
      {"half pixel", {50, 50}, 0, 1, 0.5, 0.5},
      {"quarter turn", {123, 77}, 90, 1, 0, 0},
      {"turn and zoom in", {301, 203}, -33, 1.7, 12.25, -7.5},
      {"zoom out", {256, 144}, 5, 0.35, 0, 0},
      {"mirrored", {80, 60}, 180, -1, 0, 0},
      {"half out of view", {160, 120}, 2, 1, 81.3, -40.6},
      {"out of view", {160, 120}, 0, 1, 5000, 0},
      {"two columns", {2, 9}, 3, 1, 0.3, 0.2},
      {"two rows", {13, 2}, -4, 1, 0.1, 0.6},
      {"odd width", {1921 % 100 + 7, 33}, 1.5, 0.98, 1.1, -0.9},
  };
  int seed = 1;
  for (const WarpCase& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat src = textured(c.size, seed++);
    const cv::Mat m = similarity(c);
    cv::Mat ours(c.size, CV_8UC3, cv::Scalar::all(7));
    ASSERT_TRUE(warp_bgr_bilinear(src, m, ours));
    EXPECT_EQ(cv::norm(ours, opencv_warp(src, m, c.size), cv::NORM_INF), 0);
  }
}

// Many random similarity shakes of a full-size frame, as the runs produce
// them, also into a destination of another size.
TEST(BilinearWarp, GivesTheBytesOfOpenCvsWarpForRandomShakes) {
  if (!bilinear_warp_has_avx2()) GTEST_SKIP() << "no AVX2 path in this build or on this CPU";
  const cv::Mat src = textured({1280, 720}, 99);
  cv::RNG rng(5);
  for (int i = 0; i < 40; ++i) {
    const WarpCase c{"random",
                     src.size(),
                     rng.uniform(-4.0, 4.0),
                     rng.uniform(0.95, 1.05),
                     rng.uniform(-40.0, 40.0),
                     rng.uniform(-40.0, 40.0)};
    const cv::Mat m = similarity(c);
    const cv::Size size = i % 4 == 0 ? cv::Size(1001, 557) : src.size();
    cv::Mat ours(size, CV_8UC3);
    ASSERT_TRUE(warp_bgr_bilinear(src, m, ours));
    ASSERT_EQ(cv::norm(ours, opencv_warp(src, m, size), cv::NORM_INF), 0) << "shake " << i;
  }
}

TEST(BilinearWarp, DeclinesWhatItDoesNotCoverAndLeavesTheDestination) {
  const cv::Mat identity = (cv::Mat_<double>(2, 3) << 1, 0, 0, 0, 1, 0);
  const cv::Mat src = textured({32, 32}, 3);
  const cv::Mat huge = (cv::Mat_<double>(2, 3) << 1, 0, 3e9, 0, 1, 0);
  const cv::Mat nan = (cv::Mat_<double>(2, 3) << 1, 0, std::nan(""), 0, 1, 0);
  cv::Mat grey(32, 32, CV_8UC1, cv::Scalar(9)), tiny = textured({1, 5}, 4);
  cv::Mat dst(32, 32, CV_8UC3, cv::Scalar::all(9));
  EXPECT_FALSE(warp_bgr_bilinear(grey, identity, dst));
  EXPECT_FALSE(warp_bgr_bilinear(tiny, identity, dst));
  EXPECT_FALSE(warp_bgr_bilinear(src, huge, dst));
  EXPECT_FALSE(warp_bgr_bilinear(src, nan, dst));
  cv::Mat same = src.clone();
  EXPECT_FALSE(warp_bgr_bilinear(same, identity, same));
  // Without the AVX2 path every warp is declined, so the caller's
  // cv::warpAffine does it.
  if (!bilinear_warp_has_avx2()) {
    EXPECT_FALSE(warp_bgr_bilinear(src, identity, dst));
  }
  EXPECT_EQ(cv::countNonZero(dst.reshape(1) != 9), 0);
}
