// Four blue markers, one per quadrant, each on a light card, on a scene that
// is nowhere else blue-dominant, shaken frame by frame with known similarity
// transforms; in chosen frames one marker is hidden. The fixture of the
// marker run's tests and benches. Everything follows from the options.
//
// The scene is tinted so that its blue stays clearly below its green and its
// red (a lossy round trip then grows no stray blue pixels in it), and a hidden
// marker is painted in its card's colour.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

struct HiddenMarker {
  int frame;
  int marker;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
};

struct MarkerClipOptions {
  cv::Size size{640, 480};
  int frames = 40;
  uint64_t seed = 7;
  double max_shift = 8.0;  // pixels, per axis
  double max_angle = 2.0;  // degrees
  double max_scale = 0.02;
  int marker_radius = 10;
  std::vector<HiddenMarker> hidden = {{7, 1}, {15, 3}, {16, 0}, {29, 2}};
};

class MarkerClip {
 public:
  explicit MarkerClip(const MarkerClipOptions& options);

  int frames() const { return options_.frames; }
  cv::Size size() const { return options_.size; }

  // 2x3 map from scene coordinates to the coordinates of frame i.
  cv::Mat scene_to_frame(int i) const;
  cv::Mat frame(int i) const;
  // Where the centres of the four markers are in frame i (hidden or not).
  std::vector<cv::Point2d> marker_positions(int i) const;
  // The marker hidden in frame i, or -1.
  int hidden_marker(int i) const;

 private:
  MarkerClipOptions options_;
  cv::Mat scene_;
  std::vector<cv::Point2d> scene_markers_;
  std::vector<cv::Mat> shakes_;
};

// Writes every frame; false when the file cannot be made.
bool write_marker_clip(const MarkerClip& clip, const std::string& path, int fourcc, double fps);
// frame,hidden,m1x,m1y,m2x,m2y,m3x,m3y,m4x,m4y.
bool write_marker_truth_csv(const MarkerClip& clip, const std::string& path);

// Where the marker of each quadrant is in a frame that went through a lossy
// codec: the mean of the clearly blue pixels (blue 40 above green and red)
// within radius of the median of the quadrant's clearly blue pixels, so that
// isolated specks do not count. (-1,-1) for a quadrant without one.
std::vector<cv::Point2d> measure_markers(const cv::Mat& frame, double radius);
// The largest distance between found and expected marker centres, quadrant
// by quadrant.
double worst_marker_distance(const std::vector<cv::Point2d>& found,
                             const std::vector<cv::Point2d>& expected);
