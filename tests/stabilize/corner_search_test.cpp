// The corners found band by band are OpenCV's own, point for point and in
// its order, on the images that try it most: grain (strengths everywhere),
// a checkerboard (many strengths alike, ordered by their place), shapes cut
// by the band edges, a flat image (none), the smallest frame the run
// tracks, and a frame of 3840x2160 with several hundred corners left over.
#include "stabilize/cycle/corner_search.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

cv::Mat grain(cv::Size size, int seed) {
  cv::Mat image(size, CV_8UC1);
  cv::RNG rng(seed);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(image, image, cv::Size(5, 5), 1.5);
  return image;
}

cv::Mat checkerboard(cv::Size size, int square) {
  cv::Mat image(size, CV_8UC1);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      image.at<uchar>(y, x) = ((x / square + y / square) % 2) ? 220 : 30;
  return image;
}

cv::Mat shapes(cv::Size size) {
  cv::Mat image(size, CV_8UC1, cv::Scalar(40));
  cv::RNG rng(3);
  for (int i = 0; i < 400; ++i) {
    const cv::Point at(rng.uniform(0, size.width), rng.uniform(0, size.height));
    cv::rectangle(image, cv::Rect(at, cv::Size(rng.uniform(3, 30), rng.uniform(3, 30))),
                  cv::Scalar(rng.uniform(60, 250)), cv::FILLED);
  }
  return image;
}

TEST(CornerSearch, FindsOpenCvsCornersInItsOrder) {
  const struct {
    const char* name;
    cv::Mat image;
  } kCases[] = {
      {"grain 640x480", grain({640, 480}, 1)},
      {"grain 641x479", grain({641, 479}, 2)},
      {"checkerboard 640x480", checkerboard({640, 480}, 16)},
      {"checkerboard of 64-row squares", checkerboard({500, 300}, 64)},
      {"shapes 1280x720", shapes({1280, 720})},
      {"flat", cv::Mat(240, 320, CV_8UC1, cv::Scalar(90))},
      {"smallest", grain({25, 25}, 4)},
      {"grain 3840x2160", grain({3840, 2160}, 5)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<cv::Point2f> plain;
    cv::goodFeaturesToTrack(c.image, plain, 500, 0.05, 10.0, cv::noArray(), 3, false, 0.04);
    const std::vector<cv::Point2f> found = find_corners(c.image, 500, 0.05, 10.0);
    ASSERT_EQ(found.size(), plain.size());
    for (size_t i = 0; i < found.size(); ++i) ASSERT_EQ(found[i], plain[i]) << i;
  }
}

}  // namespace
