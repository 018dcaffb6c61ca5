// warp_bench: the compensation warp's cost per 1920x1080 frame, ours against
// cv::warpAffine (the same bytes), on one thread and on all of them, for a
// typical hand-held shake. Prints the best mean of five rounds of 30 warps.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <opencv2/imgproc.hpp>

#include "stabilize/warp/bilinear_warp.h"

namespace {

double best_ms_per_warp(const std::function<void()>& warp) {
  constexpr int kRounds = 5, kWarps = 30;
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kWarps; ++i) warp();
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / kWarps);
  }
  return best;
}

}  // namespace

int main() {
  cv::Mat frame(1080, 1920, CV_8UC3);
  cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
  cv::GaussianBlur(frame, frame, cv::Size(7, 7), 2);
  cv::Mat shake = cv::getRotationMatrix2D(cv::Point2f(960, 540), 1.1, 1.003);
  shake.at<double>(0, 2) += 3.3;
  shake.at<double>(1, 2) -= 2.7;
  cv::Mat adjusted(frame.size(), CV_8UC3);
  const int all_threads = cv::getNumThreads();
  for (int threads : {1, all_threads}) {
    cv::setNumThreads(threads);
    const double opencv = best_ms_per_warp([&] {
      cv::warpAffine(frame, adjusted, shake, adjusted.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                     cv::Scalar::all(0));
    });
    bool ours_applies = true;
    const double ours =
        best_ms_per_warp([&] { ours_applies = warp_bgr_bilinear(frame, shake, adjusted); });
    if (!ours_applies) {
      std::printf("warp 1920x1080 %d threads: cv::warpAffine %.2f ms; ours does not apply here\n",
                  threads, opencv);
      continue;
    }
    std::printf("warp 1920x1080 %d threads: ours %.2f ms, cv::warpAffine %.2f ms (%.2fx)\n",
                threads, ours, opencv, ours / opencv);
  }
  return 0;
}
