// The crop line of --follow on frames too small on a side for their shake:
// the side is said in words, never as a ratio of 0 or less.
#include "session/follow/follow_crop.h"

#include <gtest/gtest.h>

#include <sstream>

#include "stabilize/path/shake_crop.h"

namespace {

// A hand that shakes by `step` pixels along x or y, back and forth.
ShakeCrop shaken(cv::Size size, cv::Point2d step) {
  std::vector<cv::Matx23d> to_previous;
  for (int t = 0; t < 40; ++t) {
    const double sign = t % 2 ? 1 : -1;
    to_previous.push_back({1, 0, sign * step.x, 0, 1, sign * step.y});
  }
  return crop_for_shake(to_previous, {}, size);
}

TEST(FollowCrop, AFrameTooSmallForItsShakeSaysWhichSideInWords) {
  const struct {
    cv::Size size;
    cv::Point2d step;
    const char* said;
  } cases[] = {
      {{16, 4000}, {40, 0}, "at 16 px wide the frame is too narrow for the crop the shake needs"},
      {{4000, 16}, {0, 40}, "at 16 px high the frame is too low for the crop the shake needs"},
      {{16, 16}, {40, 40}, "at 16x16 px the frame is too small for the crop the shake needs"},
      {{640, 480}, {200, 0}, "the shake needs more crop than 0.80 (0.67)"},
  };
  for (const auto& c : cases) {
    const ShakeCrop wanted = shaken(c.size, c.step);
    const CropWindow crop = crop_of_width(static_cast<int>(0.8 * c.size.width), c.size);
    std::ostringstream console;
    say_follow_crop(console, crop, false, wanted, c.size, 0);
    EXPECT_NE(console.str().find(c.said), std::string::npos) << console.str();
    EXPECT_EQ(console.str().find("(-"), std::string::npos) << console.str();
    EXPECT_EQ(console.str().find("(0.00"), std::string::npos) << console.str();
  }
}

}  // namespace
