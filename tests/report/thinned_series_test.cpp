// The plots' thinned lines: every point of a short series, at most about
// 2 x kMaxBins of a long one with its spikes kept, and no bin across two
// lines.
#include "report/thinned_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

std::vector<cv::Point2d> all_points(const ThinnedSeries& series) {
  std::vector<cv::Point2d> points;
  for (const auto& line : series.lines()) points.insert(points.end(), line.begin(), line.end());
  return points;
}

double wave(int i) { return std::sin(i * 0.05); }

}  // namespace

TEST(ThinnedSeries, KeepsEveryPointOfAShortSeriesAndLeavesOutWhatIsNotFinite) {
  ThinnedSeries series;
  std::vector<cv::Point2d> expected;
  for (int i = 0; i < static_cast<int>(ThinnedSeries::kMaxBins) + 1; ++i) {
    const double v = i == 7 ? NAN : wave(i);
    series.add(i * 0.04, v);
    if (i != 7) expected.emplace_back(i * 0.04, v);
  }
  // One point was not finite: the series holds kMaxBins, all kept.
  EXPECT_EQ(all_points(series), expected);
}

// Thinned, a long series keeps at most two points a bin, in the order they
// came, among them its lowest and highest: a spike of one frame stays.
TEST(ThinnedSeries, ThinsALongSeriesToABoundWithItsSpikes) {
  for (const int count : {5000, 200000}) {
    SCOPED_TRACE(count);
    ThinnedSeries series;
    const int spike = count * 2 / 3, dip = count / 5;
    for (int i = 0; i < count; ++i)
      series.add(i * 0.04, i == spike ? 40.0 : i == dip ? -25.0 : wave(i));
    const std::vector<cv::Point2d> points = all_points(series);
    EXPECT_LE(points.size(), 2 * ThinnedSeries::kMaxBins);
    EXPECT_GE(points.size(), ThinnedSeries::kMaxBins / 2);
    EXPECT_TRUE(
        std::is_sorted(points.begin(), points.end(),
                       [](const cv::Point2d& a, const cv::Point2d& b) { return a.x < b.x; }));
    EXPECT_EQ(std::count(points.begin(), points.end(), cv::Point2d(spike * 0.04, 40.0)), 1);
    EXPECT_EQ(std::count(points.begin(), points.end(), cv::Point2d(dip * 0.04, -25.0)), 1);
    // Both ends of the clip are there, within a bin, and the wave still
    // reaches its peaks.
    const double bin_s = 0.04 * 2 * count / ThinnedSeries::kMaxBins;
    EXPECT_LT(points.front().x, bin_s);
    EXPECT_GT(points.back().x, (count - 1) * 0.04 - bin_s);
    int peaks = 0;
    for (const cv::Point2d& p : points) peaks += p.y > 0.999;
    EXPECT_GT(peaks, 0);
  }
}

// Lines (shots) stay apart however the points are binned: each line holds
// only points of its own time span, and an empty line stays a line.
TEST(ThinnedSeries, KeepsItsLinesApart) {
  ThinnedSeries series;
  const int starts[] = {0, 3, 40000, 40001, 90000};
  for (int shot = 0; shot < 5; ++shot) {
    series.start_line();
    const int end = shot + 1 < 5 ? starts[shot + 1] : 100000;
    for (int i = starts[shot]; i < end; ++i)
      series.add(i, shot == 3 ? NAN : shot * 100.0 + wave(i));
  }
  const auto lines = series.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[3].empty());
  for (int shot = 0; shot < 5; ++shot) {
    SCOPED_TRACE(shot);
    if (shot == 3) continue;
    ASSERT_FALSE(lines[shot].empty());
    for (const cv::Point2d& p : lines[shot]) {
      EXPECT_GE(p.x, starts[shot]);
      EXPECT_NEAR(p.y, shot * 100.0, 1.0);
    }
  }
  EXPECT_LE(lines[0].size(), 3u);
}
