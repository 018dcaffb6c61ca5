// The fill of a planned view from the frames around it: the output pixels
// its own frame leaves uncovered are taken from neighbouring frames, past
// and future, each warped straight into the output with its own matrix (one
// resampling of each source pixel), the first source that covers a pixel
// giving it.
//
// A source covers an output pixel when the point it maps back to lies inside
// its outermost pixel centres, so all four bilinear taps are real pixels.
// For one output row the covered columns are one run, since the map is
// affine; the same runs decide what is covered when a crop is chosen and
// what is filled when a frame is rendered, so a crop found covered renders
// without a black pixel.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "stabilize/warp/warp_coverage.h"

// A frame the fill may take pixels from: its image and the forward 2x3
// matrix from it into the output.
struct FillSource {
  const cv::Mat* image = nullptr;
  cv::Matx23d to_output;
};

// The columns of output row `row` (of `width` columns) that a source of
// `source_size` covers, given the map from the output back into the source.
RowSpan source_span(const cv::Matx23d& output_to_source, cv::Size source_size, int row, int width);

// True when every pixel of an output of `output_size` is covered by at least
// one of the sources (their forward matrices), all of `source_size`.
bool sources_cover(const std::vector<cv::Matx23d>& to_output, cv::Size source_size,
                   cv::Size output_size);

// Fills the pixels of `output` (CV_8UC3 or CV_16UC3) outside `own` (the
// covered columns of each row, as its own warp made them) from the sources,
// in order; returns the number of pixels no source covers, which keep what
// the own warp gave them.
int64_t fill_from_sources(cv::Mat& output, const std::vector<RowSpan>& own,
                          const std::vector<FillSource>& sources);
