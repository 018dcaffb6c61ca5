// The translation-scale-rotation transform (one uniform scale, one rotation,
// one translation) that carries one point list onto another, paired by index,
// in the least-squares sense.
#pragma once

#include <opencv2/core.hpp>
#include <ostream>
#include <vector>

// A 2x3 CV_64F matrix, rows a, -b, tx and b, a, ty, mapping (x, y) to
// (a*x - b*y + tx, b*x + a*y + ty). An empty matrix, with a console line, when
// the source holds fewer than two points or the target fewer than the source.
cv::Mat get_tsr_matrix(const std::vector<cv::Point>& source, const std::vector<cv::Point>& target,
                       std::ostream& out);
