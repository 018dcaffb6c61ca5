// The compensation warp and the camera run's border blanking.
#pragma once

#include <opencv2/core.hpp>

// Warps the frame as captured with the motion matrix (a forward map,
// bilinear, black where no source pixel falls) into the adjusted image, which
// keeps its size. The environment variable TAVRIN_PLAIN_WARP=1 makes it use
// cv::warpAffine itself in place of the faster code with the same bytes.
void compensation_warp(const cv::Mat& frame, const cv::Mat& motion, cv::Mat& adjusted);

// Blackens 49-pixel bands along the borders: rows 1..49 and H-49..H-1,
// columns 1..49 and W-49..W-1. Row 0 and column 0 are never changed. On
// images smaller than 50x50 the bands are clamped to the image.
void blank_frame_border(cv::Mat& image);
