// get_tsr_matrix: exact similarities, the least-squares fit, too few points.
#include "marker/tsr_matrix.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

using Points = std::vector<cv::Point>;

// The corners are centred on (5, 5), so the shear case below can be worked out by hand from
// offsets of 5 either way.
const Points kSquare = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
const Points kMarkers = {{161, 130}, {467, 120}, {154, 355}, {480, 346}};
// Multiples of ten stay whole under factors of 1.2 and 0.5, so rounding in map_points changes
// nothing: (10, 20) becomes (12 - 10 + 12, 5 + 24 - 30) = (14, -1).
const Points kTens = {{10, 20}, {50, 10}, {20, 60}, {70, 40}};

// Applies the matrix [a -b tx; b a ty] to each point. Targets are integers, so a test can expect
// exactly these coefficients back only when the mapping lands on whole numbers; otherwise rounding
// would shift the fit.
Points map_points(const Points& points, double a, double b, double tx, double ty) {
  Points out;
  for (const cv::Point& p : points)
    out.emplace_back(cvRound(a * p.x - b * p.y + tx), cvRound(b * p.x + a * p.y + ty));
  return out;
}

// Two points give four equations for the four unknowns, hence an exact answer. The shear cannot be
// met exactly: about the centres, the products sum to 200 and -50 over a squared length of 200,
// giving a = 1 and b = -0.25.
TEST(GetTsrMatrix, Cases) {
  struct Case {
    const char* name;
    Points source, target;
    std::vector<double> expected;  // row by row; empty: no matrix
    std::string console;
  } cases[] = {
      {"identity", kMarkers, kMarkers, {1, 0, 0, 0, 1, 0}, ""},
      {"shift", kMarkers, map_points(kMarkers, 1, 0, 7, -4), {1, 0, 7, 0, 1, -4}, ""},
      {"scale by 2", kSquare, map_points(kSquare, 2, 0, 0, 0), {2, 0, 0, 0, 2, 0}, ""},
      {"90-degree turn", kMarkers, map_points(kMarkers, 0, 1, 0, 0), {0, -1, 0, 1, 0, 0}, ""},
      {"two points are solved exactly",
       {{3, 4}, {10, 4}},
       {{5, 6}, {5, 13}},
       {0, -1, 9, 1, 0, 3},
       ""},
      {"a shear gets the least-squares fit",
       kSquare,
       {{0, 0}, {10, 0}, {5, 10}, {15, 10}},
       {1, 0.25, 1.25, -0.25, 1, 1.25},
       ""},
      {"one point", {{5, 5}}, {{6, 6}}, {}, "get_tsr_matrix():not enough points.\n"},
      {"no point", {}, {}, {}, "get_tsr_matrix():not enough points.\n"},
      {"a target shorter than the source",
       kMarkers,
       {{1, 1}, {2, 2}, {3, 3}},
       {},
       "get_tsr_matrix():not enough target points.\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    const cv::Mat m = get_tsr_matrix(c.source, c.target, out);
    EXPECT_EQ(out.str(), c.console) << c.name;
    if (c.expected.empty()) {
      EXPECT_TRUE(m.empty()) << c.name;
      continue;
    }
    // cv::Size is width first, so this means two rows of three. Asserting here keeps the norm
    // below from being given mismatched matrices.
    ASSERT_EQ(m.size(), cv::Size(3, 2)) << c.name;
    ASSERT_EQ(m.type(), CV_64F) << c.name;
    const cv::Mat expected = cv::Mat(c.expected, true).reshape(1, 2);
    EXPECT_LT(cv::norm(m, expected, cv::NORM_INF), 1e-9) << c.name << "\n" << m;
  }
}

TEST(GetTsrMatrix, RecoversATurnScaleAndShift) {
  // a = 1.2, b = 0.5: a scale of 1.3 and a turn of about 22.6 degrees that
  // keep integer points on integer points.
  const cv::Mat m = get_tsr_matrix(kTens, map_points(kTens, 1.2, 0.5, 12, -30), std::cout);
  const cv::Mat expected = (cv::Mat_<double>(2, 3) << 1.2, -0.5, 12, 0.5, 1.2, -30);
  EXPECT_LT(cv::norm(m, expected, cv::NORM_INF), 1e-9) << m;
}

// Three points pass the count check, so nothing is printed, yet coinciding sources leave
// infinitely many equally good fits.
TEST(GetTsrMatrix, DegeneratePointsGiveAMatrixQuietly) {
  std::ostringstream out;
  const cv::Mat m = get_tsr_matrix({{3, 3}, {3, 3}, {3, 3}}, {{5, 5}, {6, 6}, {7, 7}}, out);
  ASSERT_EQ(m.size(), cv::Size(3, 2));
  // Rejects NaN and infinity, which a division by the zero spread of the sources would produce.
  EXPECT_TRUE(cv::checkRange(m));
  EXPECT_EQ(out.str(), "");
  // The minimum-norm solution still carries the point to the targets' mean.
  const double x = m.at<double>(0, 0) * 3 + m.at<double>(0, 1) * 3 + m.at<double>(0, 2);
  const double y = m.at<double>(1, 0) * 3 + m.at<double>(1, 1) * 3 + m.at<double>(1, 2);
  EXPECT_NEAR(x, 6, 1e-9);
  EXPECT_NEAR(y, 6, 1e-9);
}

}  // namespace
