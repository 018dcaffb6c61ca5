// area_scale: shrinks an 8-bit image of 1 to 4 channels by area averaging,
// the halftone look: each target pixel is the mean of the source area it
// covers, partly covered pixels weighed by the part they share. The result
// is that of cv::resize with INTER_AREA (within one level of rounding), in a
// fraction of its time, with the work spread over OpenCV's worker threads.
#pragma once

#include <opencv2/core.hpp>

// `size` must be positive and no larger than `source` on either side;
// `target` is (re)allocated to it, 8-bit with the source's channels.
void area_scale(const cv::Mat& source, cv::Mat& target, cv::Size size);
