// The crop border: the largest rectangle of the frame's aspect ratio,
// centred on the frame centre, that every stabilized frame of a run covers,
// scaled back to the frame size.
//
// The rectangle is measured in whole pixels of width (its height is
// width x H / W, so it keeps the aspect exactly and may end inside a pixel).
// The output pixel (u, v) samples the stabilized frame at
//   c + s ((u, v) - c),   s = crop width / W,   c = ((W - 1) / 2, (H - 1) / 2),
// the mapping cv::resize uses between pixel centres. That is composed with
// the frame's motion matrix, so each frame is resampled once. "Covers" is
// exact (warp_coverage.h): with the composed matrix every output pixel is
// made of real source pixels only, so a cropped frame has no black pixel,
// while a crop one pixel wider would leave some frame with one.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

struct CropWindow {
  int width = 0;     // in pixels of the stabilized frame; 0: no rectangle
  double scale = 0;  // width / frame width
  cv::Rect2d rect;   // in the stabilized frame, pixel edges (pixel i spans [i, i + 1))
  bool empty() const { return width == 0; }
};

// The crop for a run whose frames are all of frame_size and are warped with
// the forward 2x3 motions (the identity for frames written unwarped). Empty
// when not even the centre pixel is covered by every frame, or when
// motions is empty.
CropWindow largest_common_crop(const std::vector<cv::Mat>& motions, cv::Size frame_size);

// The crop of the given width: for tests, and for a host that fixes it.
CropWindow crop_of_width(int width, cv::Size frame_size);
// The crop that keeps `scale` of the width and height, which may end inside
// a pixel (`width` rounded): a crop that changes smoothly from frame to frame.
CropWindow crop_of_scale(double scale, cv::Size frame_size);

// The one forward matrix (2x3, CV_64F) that warps a frame as read straight
// into the cropped and scaled output: the crop-and-scale after `motion`.
cv::Mat crop_matrix(const cv::Mat& motion, const CropWindow& crop, cv::Size frame_size);

// Warps the frame as read through crop_matrix into output (the frame's size
// and type), with the compensation warp.
void crop_warp(const cv::Mat& frame, const cv::Mat& motion, const CropWindow& crop,
               cv::Mat& output);
