// The lines that say the crop --follow kept, the file run's and the camera
// run's alike (chosen by stabilize/path/crop_choice.h), and how much of the
// shake it leaves.
#pragma once

#include <ostream>
#include <string>

#include "stabilize/border/border_crop.h"
#include "stabilize/path/crop_choice.h"
#include "stabilize/path/shake_crop.h"

// `wanted` as the shake needs it in frames of `size`; `shot`, when given,
// names the frames the crop is for ("frames 0 to 97").
void say_follow_crop(std::ostream& console, const CropWindow& crop, bool asked,
                     const ShakeCrop& wanted, cv::Size size, double violation_px,
                     const std::string& shot = "");
