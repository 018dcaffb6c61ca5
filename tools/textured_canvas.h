// The textured scenes of the fixtures: smooth colour noise, then filled
// discs and rectangles whose corners a tracker can hold on to. Everything
// follows from the sizes and the random generator.
#pragma once

#include <opencv2/core.hpp>

struct CanvasTexture {
  int noise_cell = 24;             // pixels per cell of the colour noise
  int area_per_shape = 2500;       // pixels of canvas for each shape
  int darkest_shape = 0;           // the lowest value of a shape's channels
  int smallest = 6, largest = 40;  // a shape's extent, pixels (largest excluded)
};

// Not blurred: each fixture blurs its canvas as it needs.
cv::Mat textured_canvas(cv::Size size, cv::RNG& rng, const CanvasTexture& texture);
