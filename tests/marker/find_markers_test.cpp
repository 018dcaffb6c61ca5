// find_markers and get_marker_center: the scan bounds, the strict blue test,
// the quadrant rules, the console lines and the truncating means; and the
// fast scan against the plain one.
#include "marker/find_markers.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/marker_clip.h"
#include "tools/plain_marker_scan.h"

namespace {

// The channels are blue, green, red: 200 is above both 10s, so this counts as a marker pixel,
// while the background's 40 is below its 120 and 130.
const cv::Vec3b kBlue(200, 10, 10);
const cv::Vec3b kBackground(40, 120, 130);

// The row comes first here, while cv::Point puts x first: the pixels {1, 6}, {2, 8} and {3, 6}
// give the centre (6, 2), from 20 / 3 columns and 6 / 3 rows.
struct Pixel {
  int row, col;
  cv::Vec3b colour = kBlue;
};

// The groups go top-left, top-right, bottom-left, bottom-right, in the same order as the returned
// points. The count follows "size" without a space.
std::string size_lines(int s1, int s2, int s3, int s4) {
  return "m1.size" + std::to_string(s1) + "\nm2.size" + std::to_string(s2) + "\nm3.size" +
         std::to_string(s3) + "\nm4.size" + std::to_string(s4) + "\n";
}

// Expected once for each empty group, after the four size lines; the text does not tell which
// group was empty.
const std::string kNone = "there is no marker point.....\n";

using Markers = std::vector<cv::Point>;
// An empty group keeps its place as (0, 0), so an index into the result means the same quadrant
// whatever was found.
const Markers kNoMarkers = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};

TEST(FindMarkers, Cases) {
  // The bounds can be traced at 5x5: the border is skipped, row 2 and column 2 are the centre, and
  // rows and columns 1 and 3 leave one pixel per quadrant. At 3x3 only the centre pixel lies
  // inside the border, and it belongs to no group.
  struct Case {
    const char* name;
    cv::Size size;
    std::vector<Pixel> pixels;
    bool all_blue;  // every pixel blue instead of the background
    Markers markers;
    std::string console;
  } cases[] = {
      {"no blue pixel",
       {10, 10},
       {},
       false,
       kNoMarkers,
       size_lines(0, 0, 0, 0) + kNone + kNone + kNone + kNone},
      {"ties and greys are no marker pixels",
       {10, 10},
       {{2, 2, {255, 255, 0}},
        {2, 7, {255, 0, 255}},
        {7, 2, {100, 100, 100}},
        {7, 7, {0, 0, 0}},
        {3, 3, {255, 255, 255}},
        {3, 8, {11, 10, 11}}},
       false,
       kNoMarkers,
       size_lines(0, 0, 0, 0) + kNone + kNone + kNone + kNone},
      {"one step above a tie counts",
       {10, 10},
       {{2, 2, {101, 100, 100}}},
       false,
       {{2, 2}, {0, 0}, {0, 0}, {0, 0}},
       size_lines(1, 0, 0, 0) + kNone + kNone + kNone},
      {"centre row and column, outer rows and columns belong to no group",
       {8, 6},  // W2 = 4, H2 = 3
       {{3, 1}, {3, 6}, {1, 4}, {4, 4}, {0, 1}, {5, 1}, {1, 0}, {1, 7}, {0, 0}, {5, 7}},
       false,
       kNoMarkers,
       size_lines(0, 0, 0, 0) + kNone + kNone + kNone + kNone},
      {"2x2 scans nothing",
       {2, 2},
       {},
       true,
       kNoMarkers,
       size_lines(0, 0, 0, 0) + kNone + kNone + kNone + kNone},
      {"1x7 scans nothing",
       {7, 1},
       {},
       true,
       kNoMarkers,
       size_lines(0, 0, 0, 0) + kNone + kNone + kNone + kNone},
      {"3x3: its only scanned pixel is the centre",
       {3, 3},
       {},
       true,
       kNoMarkers,
       size_lines(0, 0, 0, 0) + kNone + kNone + kNone + kNone},
      {"5x5: one pixel per quadrant",
       {5, 5},
       {},
       true,
       {{1, 1}, {3, 1}, {1, 3}, {3, 3}},
       size_lines(1, 1, 1, 1)},
      {"means truncate",
       {10, 10},
       {{1, 1}, {2, 2}, {1, 6}, {2, 8}, {3, 6}},
       false,
       {{1, 1}, {6, 2}, {0, 0}, {0, 0}},
       size_lines(2, 3, 0, 0) + kNone + kNone},
      {"three quadrants and one empty",
       {20, 16},
       {{2, 3}, {4, 5}, {12, 3}, {14, 5}, {12, 13}, {14, 17}},
       false,
       {{4, 3}, {0, 0}, {4, 13}, {15, 13}},
       size_lines(2, 0, 2, 2) + kNone},
  };
  for (const Case& c : cases) {
    // cv::Size takes the width first, so {7, 1} is one row of seven pixels.
    cv::Mat image(c.size, CV_8UC3, c.all_blue ? cv::Scalar(kBlue) : cv::Scalar(kBackground));
    for (const Pixel& p : c.pixels) image.at<cv::Vec3b>(p.row, p.col) = p.colour;
    std::ostringstream out;
    EXPECT_EQ(find_markers(image, out), c.markers) << c.name;
    EXPECT_EQ(out.str(), c.console) << c.name;
  }
}

// A group with points prints nothing. The third one averages to 32 / 3 = 10 and 11 / 3 = 3, both
// cut down, not rounded.
TEST(GetMarkerCenter, TruncatedMeanOrZero) {
  struct Case {
    std::vector<cv::Point> group;
    cv::Point centre;
    std::string console;
  } cases[] = {
      {{{4, 7}}, {4, 7}, ""},
      {{{1, 1}, {2, 2}}, {1, 1}, ""},
      {{{10, 3}, {11, 3}, {11, 5}}, {10, 3}, ""},
      {{}, {0, 0}, kNone},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(get_marker_center(c.group, out), c.centre);
    EXPECT_EQ(out.str(), c.console);
  }
}

TEST(FindMarkers, SumsDoNotWrapOnALargeFrameFullOfBlue) {
  // 3840x2160 all blue: the bottom-right sum of x passes 2^32.
  const cv::Mat image(2160, 3840, CV_8UC3, cv::Scalar(kBlue));
  std::ostringstream out;
  const Markers markers = find_markers(image, out);
  // The columns 1921 to 3838 are evenly filled, so their mean is the midpoint of the first and
  // last: 5759 / 2 = 2879, and for the rows 3239 / 2 = 1619. A sum kept in 32 bits would wrap and
  // miss this.
  EXPECT_EQ(markers[3], cv::Point((1921 + 3838) / 2, (1081 + 2158) / 2));
  EXPECT_EQ(markers, plain_marker_scan(image).markers);
}

TEST(FindMarkers, SameAsThePlainScan) {
  // The fixed seed gives the same images on every run, so a failure can be repeated.
  cv::RNG rng(3);
  std::vector<cv::Mat> images;
  // Odd sizes around the width of one vector step, sparse and dense blue.
  for (int k = 0; k < 300; ++k) {
    cv::Mat image(rng.uniform(1, 60), rng.uniform(1, 80), CV_8UC3);
    rng.fill(image, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
    if (k % 2) {  // mostly ties and greens, a few blue pixels
      cv::Mat grey(image.size(), CV_8UC3, cv::Scalar(90, 90, 120));
      // The upper bound is left out, so 0 to 5 pixels turn blue, perhaps two on one spot, and some
      // on the border or centre lines where they must not count.
      for (int n = rng.uniform(0, 6); n > 0; --n)
        grey.at<cv::Vec3b>(rng.uniform(0, grey.rows), rng.uniform(0, grey.cols)) = kBlue;
      image = grey;
    }
    images.push_back(image);
  }
  // A view into a larger image: rows are further apart than their width.
  cv::Mat big(100, 120, CV_8UC3);
  rng.fill(big, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
  // The view shares the pixels of big: its rows are 183 bytes wide but start 360 bytes apart, so a
  // scan that ignores the row step reads the wrong pixels.
  images.push_back(big(cv::Rect(7, 5, 61, 43)));
  MarkerClipOptions options;
  options.size = {1920, 1080};
  options.frames = 1;
  images.push_back(MarkerClip(options).frame(0));

  for (const cv::Mat& image : images) {
    // Random images have no answer written by hand, so the plain scan supplies both the expected
    // points and the expected console text.
    const PlainMarkerScan plain = plain_marker_scan(image);
    std::ostringstream out;
    EXPECT_EQ(find_markers(image, out), plain.markers) << image.size();
    EXPECT_EQ(out.str(), plain.console) << image.size();
  }
}

}  // namespace
