#include "session/follow_crop.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <string>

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

namespace {

// A frame too small on a side for its shake: which side, in words and
// pixels ("at 16 px wide the frame is too narrow").
std::string too_small(const ShakeCrop& wanted, cv::Size size) {
  const std::string wide = std::to_string(size.width), high = std::to_string(size.height);
  if (wanted.width <= 0 && wanted.height <= 0)
    return "at " + wide + "x" + high + " px the frame is too small";
  if (wanted.width <= 0) return "at " + wide + " px wide the frame is too narrow";
  return "at " + high + " px high the frame is too low";
}

}  // namespace

void say_follow_crop(std::ostream& console, const CropWindow& crop, bool asked,
                     const ShakeCrop& shake, cv::Size size, double violation_px,
                     const std::string& shot) {
  const double wanted = shake.ratio();
  const double kept = crop.scale * crop.scale * 100;
  const std::string prefix = shot.empty() ? "follow: " : "follow: " + shot + ": ";
  console << std::fixed << std::setprecision(2) << prefix << "the crop keeps " << crop.scale
          << " of the width and height (" << std::setprecision(0) << kept << "% of the view)"
          << (asked ? "" : ", chosen from the shake") << std::endl;
  console.unsetf(std::ios::fixed);
  console << std::setprecision(6);
  // The path keeps inside a crop narrower than it needs by following some of
  // the shake (or, with no room at all, by a black corner).
  const char* left = violation_px > 1e-6 ? "and black corners are" : "is";
  if (wanted <= 0)
    // No crop at all would be enough: a ratio would say nothing.
    console << prefix << too_small(shake, size) << " for the crop the shake needs; the crop "
            << "keeps " << std::fixed << std::setprecision(2) << crop.scale << " and some shake "
            << left << " left" << std::endl;
  else if (wanted < crop.scale - 0.005 || violation_px > 1e-6)
    console << prefix << "the shake needs more crop than " << std::fixed << std::setprecision(2)
            << crop.scale << " (" << wanted << "); the crop keeps to it and some shake " << left
            << " left" << std::endl;
  console.unsetf(std::ios::fixed);
  console << std::setprecision(6);
}
