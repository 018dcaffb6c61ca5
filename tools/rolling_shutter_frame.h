// A frame as a rolling-shutter sensor records it: each row read at its own
// time, row y of frame i at i + readout (y / (H - 1) - 0.5) frames, so the
// middle row is seen at the frame's own time and the rows above and below
// it a little before and after.
#pragma once

#include <functional>
#include <opencv2/core.hpp>

// The row's time in frames, from the frame's own time.
double row_time(int frame, int row, int height, double readout);

// Renders the frame from `scene` with `scene_to_frame_at(time)`, the map from
// scene coordinates into the frame as a global shutter would see it at that
// time (bilinear, the scene reflected at its edges).
cv::Mat rolling_shutter_frame(const cv::Mat& scene, cv::Size size, double readout, int frame,
                              const std::function<cv::Matx23d(double)>& scene_to_frame_at);
