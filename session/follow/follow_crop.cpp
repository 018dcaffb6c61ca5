#include "session/follow/follow_crop.h"

#include <iomanip>
#include <string>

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
