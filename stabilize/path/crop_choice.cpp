#include "stabilize/path/crop_choice.h"

#include <algorithm>
#include <cmath>

namespace {

// A crop that would leave less than a pixel on a side is the whole frame:
// scaled back, it would only blur the picture.
constexpr int kLeastMarginPx = 1;

}  // namespace

CropWindow choose_follow_crop(double asked, double wanted, double smallest_ratio, cv::Size size,
                              const std::function<double(int width)>& violation,
                              double& violation_px) {
  const bool chosen = asked > 0;
  const double ratio = chosen ? std::min(asked, 1.0) : std::clamp(wanted, smallest_ratio, 1.0);
  int width = std::max(1, static_cast<int>(std::lround(ratio * size.width)));
  if (!chosen && (1 - ratio) * size.width < 2 * kLeastMarginPx) width = size.width;
  violation_px = violation(width);
  // Short of the room the estimate left: narrower, down to the limit.
  const int narrowest = chosen ? width : static_cast<int>(smallest_ratio * size.width);
  while (violation_px > 1e-6 && width > narrowest) {
    width = std::max(narrowest, width - std::max(1, size.width / 100));
    violation_px = violation(width);
  }
  return crop_of_width(width, size);
}
