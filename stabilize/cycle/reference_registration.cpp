#include "stabilize/cycle/reference_registration.h"

#include "stabilize/precise/feature_tracks.h"

namespace {

constexpr int kReferenceCorners = 300;
// A motion holds when this many reference corners, and this share of those
// the frame shows, agree with it, and closely: as near as --precise asks of
// an estimate it trusts.
constexpr int kAgreeing = 15;
constexpr double kShare = 0.2;
constexpr double kRmsPx = 0.35;

bool holds(const ReferenceCheck& check) {
  if (check.motion.empty() || check.usable == 0) return false;
  const double share = static_cast<double>(check.agreeing) / check.usable;
  return check.agreeing >= kAgreeing && share >= kShare && check.rms_px <= kRmsPx;
}

}  // namespace

std::shared_ptr<const ReferenceImage> make_reference_image(const cv::Mat& reference_grey) {
  auto reference = std::make_shared<ReferenceImage>();
  reference->take(reference_grey, find_corners(reference_grey, kReferenceCorners));
  return reference;
}

cv::Mat checked_estimate(std::shared_ptr<const ReferenceImage>& reference, const cv::Mat& grey,
                         const cv::Mat& estimate) {
  const ReferenceCheck check = check_against_reference(*reference, grey, estimate, Search::kNear);
  if (!holds(check)) return cv::Mat();
  auto judged = std::make_shared<ReferenceImage>(*reference);  // shares the images
  judged->judge(check);
  reference = std::move(judged);
  return check.motion;
}

cv::Mat register_to_reference(const ReferenceImage& reference, const cv::Mat& grey,
                              const std::vector<cv::Mat>& guesses) {
  for (const cv::Mat& guess : guesses) {
    if (guess.empty()) continue;
    const ReferenceCheck check = check_against_reference(reference, grey, guess, Search::kWide);
    if (holds(check)) return check.motion;
  }
  return cv::Mat();
}
