// find_markers on a 1920x1080 frame of the marker fixture: mean time per
// frame, and whether it finds and prints the same as the plain scan.
#include <chrono>
#include <cstdio>
#include <sstream>

#include "marker/find_markers.h"
#include "tools/marker_clip.h"
#include "tools/plain_marker_scan.h"

int main() {
  MarkerClipOptions options;
  options.size = {1920, 1080};
  options.frames = 8;
  options.marker_radius = 24;
  const MarkerClip clip(options);
  std::vector<cv::Mat> frames;
  for (int i = 0; i < clip.frames(); ++i) frames.push_back(clip.frame(i));

  bool same = true;
  for (const cv::Mat& frame : frames) {
    const PlainMarkerScan plain = plain_marker_scan(frame);
    std::ostringstream out;
    same = same && find_markers(frame, out) == plain.markers && out.str() == plain.console;
  }

  std::ostream discard(nullptr);  // the lines cost what they cost; nobody reads them
  const int rounds = 400;
  const auto start = std::chrono::steady_clock::now();
  size_t guard = 0;
  for (int k = 0; k < rounds; ++k) guard += find_markers(frames[k % frames.size()], discard)[0].x;
  const double fast_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
      rounds;

  const auto plain_start = std::chrono::steady_clock::now();
  for (int k = 0; k < 40; ++k) guard += plain_marker_scan(frames[k % frames.size()]).markers[0].x;
  const double plain_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - plain_start)
          .count() /
      40;

  std::printf("find_markers 1920x1080: %.2f ms/frame (same as plain scan: %s)\n", fast_ms,
              same ? "yes" : "no");
  std::printf("plain marker scan 1920x1080: %.2f ms/frame\n", plain_ms);
  return same && guard > 0 ? 0 : 1;
}
