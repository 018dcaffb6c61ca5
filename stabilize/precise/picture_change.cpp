#include "stabilize/precise/picture_change.h"

#include <algorithm>
#include <numeric>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kBands = 32;
// The changes of late: those of the last half second or so.
constexpr size_t kRecent = 15;
// A cut changes the picture by this many times the changes of late...
constexpr double kBeyond = 3.0;
// ...and by this many times a still picture's change at the least (the
// shares of a picture of some ten thousand pixels shift by about this much
// by chance alone).
constexpr double kStillChange = 0.01;

}  // namespace

cv::Mat tone_histogram(const cv::Mat& grey) {
  CV_Assert(grey.type() == CV_8UC1);
  const int channel = 0, bands = kBands;
  const float range[] = {0, 256};
  const float* ranges = range;
  cv::Mat histogram;
  cv::calcHist(&grey, 1, &channel, cv::Mat(), histogram, 1, &bands, &ranges);
  return histogram / std::max<double>(1, grey.total());
}

double tone_distance(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_L1) / 2; }

void PictureChange::add(double distance) {
  // A change beyond (a flash, a cut) counts as the largest that is not, so
  // that one does not hide the next.
  recent_.push_back(std::min(distance, limit()));
  if (recent_.size() > kRecent) recent_.pop_front();
}

bool PictureChange::beyond(double distance) const { return distance > limit(); }

double PictureChange::limit() const {
  const double mean =
      recent_.empty() ? 0 : std::accumulate(recent_.begin(), recent_.end(), 0.0) / recent_.size();
  return kBeyond * std::max(mean, kStillChange);
}
