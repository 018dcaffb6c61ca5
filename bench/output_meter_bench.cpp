// output_meter_bench: what the motion report's output meter costs per
// 1920x1080 frame (grey images, two PSNRs, tracking the reference corners),
// the best mean of five rounds of 30 frames.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "report/output_meter.h"
#include "tools/shaken_scene.h"

int main() {
  ShakeOptions options;
  options.size = cv::Size(1920, 1080);
  options.frames = 30;
  const ShakenScene scene(options);
  std::vector<cv::Mat> frames;
  for (int i = 0; i < scene.frames(); ++i) frames.push_back(scene.frame(i));
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    OutputMeter meter;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < scene.frames(); ++i) meter.add(frames[i], frames[0], 0);
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / scene.frames());
  }
  std::printf("output meter 1920x1080: %.2f ms a frame\n", best);
  return 0;
}
