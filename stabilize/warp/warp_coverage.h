// Which pixels of the compensation warp are made of real source pixels only.
//
// The warp (cv::warpAffine, bilinear, black fill, and our own kernel that
// gives its bytes) maps every destination pixel back into the source in
// fixed point, 1/32 pixel, and blends the four source pixels around that
// point; a tap outside the source reads as black. A destination pixel is
// covered when every tap with a nonzero weight lies inside the source, that
// is when its source point (X, Y) in 1/32 pixel satisfies
//   0 <= X <= 32 (source width - 1)   and   0 <= Y <= 32 (source height - 1).
// The rim of up to one pixel where the warp blends the frame's edge with
// black is not covered: those pixels are darker than the picture and would
// show as seams. The fixed-point coordinates are computed as the warp
// computes them, so the answer is exact, not an estimate of the polygon.
//
// The source coordinate is a sum of a monotone function of the column and a
// monotone function of the row, so the covered pixels of a row are one run
// of columns, and a whole frame is covered when its four corners are.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

// Columns [begin, end) of one destination row; empty when begin >= end.
struct RowSpan {
  int begin = 0, end = 0;
  int length() const { return end > begin ? end - begin : 0; }
};

// The covered columns of every row of a destination of destination_size,
// when a source of source_size is warped with the forward 2x3 motion matrix.
std::vector<RowSpan> covered_spans(const cv::Mat& motion, cv::Size source_size,
                                   cv::Size destination_size);

// True when every destination pixel is covered.
bool covers_whole(const cv::Mat& motion, cv::Size source_size, cv::Size destination_size);

// The spans as an 8-bit mask: 255 covered, 0 not.
cv::Mat spans_to_mask(const std::vector<RowSpan>& spans, int width);

// The number of covered pixels of the spans.
int64_t covered_count(const std::vector<RowSpan>& spans);
