// The crop --follow starts from: the ratio asked for, kept even where the
// path cannot keep inside it; or the shake's, held to the limits and made
// narrower, a step at a time down to the limit, while the path leaves its
// frames.
#include "stabilize/path/crop_choice.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(CropChoice, KeepsTheRatioAskedForAndNarrowsTheShakesWhileThePathLeavesItsFrames) {
  const cv::Size size(200, 100);
  const struct {
    double asked, wanted;
    int fits_from;  // the widest crop a path keeps inside every frame
    int width;
    double violation_px;
  } cases[] = {
      {0.9, 0.5, 150, 180, 30},  // asked: kept, though the path leaves it
      {1.5, 0.5, 250, 200, 0},   // asked beyond the frame: the whole frame
      {0, 0.95, 250, 190, 0},    // the shake's
      {0, 0.5, 250, 160, 0},     // the shake's, held to the limit (0.8)
      {0, 0.996, 250, 200, 0},   // less than a pixel a side: the whole frame
      {0, 0.95, 171, 170, 0},    // narrowed by 2 px at a time until it fits
      {0, 0.95, 100, 160, 60},   // down to the limit at most
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "asked " << c.asked << ", wanted " << c.wanted);
    std::vector<int> tried;
    double violation_px = -1;
    const CropWindow crop = choose_follow_crop(
        c.asked, c.wanted, 0.8, size,
        [&](int width) {
          tried.push_back(width);
          return std::max(0, width - c.fits_from);
        },
        violation_px);
    EXPECT_EQ(crop.width, c.width);
    EXPECT_DOUBLE_EQ(crop.scale, c.width / 200.0);
    EXPECT_EQ(violation_px, c.violation_px);
    ASSERT_FALSE(tried.empty());
    EXPECT_EQ(tried.back(), c.width) << "the figure kept is the crop's own";
  }
}

}  // namespace
