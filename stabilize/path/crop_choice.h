// The fixed crop of --follow, the file run's and the camera run's alike: the
// ratio asked for, or the one the measured shake needs within the limits,
// made narrower (down to the limit) while a path at it cannot keep the crop
// inside every frame.
#pragma once

#include <functional>
#include <opencv2/core.hpp>

#include "stabilize/border/border_crop.h"

// asked: the ratio asked for (0: none); wanted: the shake's
// (stabilize/path/shake_crop.h). `violation(width)` plans a path at a crop
// that wide and says by how many pixels it leaves its frames; the last
// figure is kept in `violation_px`.
CropWindow choose_follow_crop(double asked, double wanted, double smallest_ratio, cv::Size size,
                              const std::function<double(int width)>& violation,
                              double& violation_px);
