// border_bench: the cost per 1920x1080 frame of the fill border (coverage and
// fill, one thread, as the run calls it after the warp) and of finding the
// crop of a 1000-frame run. Prints the best mean of five rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "stabilize/border/border_crop.h"
#include "stabilize/border/border_fill.h"
#include "stabilize/warp/compensation.h"

namespace {

double best_ms(int repeats, const std::function<void()>& work) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) work();
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / repeats);
  }
  return best;
}

cv::Mat shake(double angle, double dx, double dy) {
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(960, 540), angle, 1.003);
  m.at<double>(0, 2) += dx;
  m.at<double>(1, 2) += dy;
  return m;
}

}  // namespace

int main() {
  cv::Mat frame(1080, 1920, CV_8UC3);
  cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
  std::vector<cv::Mat> warped;
  cv::RNG rng(1);
  std::vector<cv::Mat> motions;
  for (int i = 0; i < 30; ++i) {
    motions.push_back(
        shake(rng.uniform(-1.5, 1.5), rng.uniform(-12.0, 12.0), rng.uniform(-12.0, 12.0)));
    warped.emplace_back(frame.size(), CV_8UC3);
    compensation_warp(frame, motions.back(), warped.back());
  }
  BorderFill fill;
  size_t next = 0;
  const double fill_ms = best_ms(30, [&] {
    fill.fill(warped[next], motions[next]);
    next = (next + 1) % warped.size();
  });
  std::printf("border fill 1920x1080: %.2f ms a frame\n", fill_ms);

  std::vector<cv::Mat> run;
  for (int i = 0; i < 1000; ++i)
    run.push_back(
        shake(rng.uniform(-4.0, 4.0), rng.uniform(-40.0, 40.0), rng.uniform(-40.0, 40.0)));
  CropWindow crop;
  const double crop_ms = best_ms(1, [&] { crop = largest_common_crop(run, frame.size()); });
  std::printf("border crop of 1000 frames at 1920x1080: %.2f ms (width %d)\n", crop_ms, crop.width);
  return 0;
}
