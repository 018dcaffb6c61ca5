#include "stabilize/cycle/corner_search.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kBlockSize = 3;
constexpr int kGradientSize = 3;
constexpr int kBandRows = 64;

// Each row's strength reads the derivatives of the rows beside it, and those
// read the pixels beside them: the band is measured one row wider on either
// side, inside the frame, where its filters read the frame's own pixels.
void measure_strengths(const cv::Mat& grey, cv::Mat& strength) {
  strength.create(grey.size(), CV_32F);
  cv::Mat band;
  for (int top = 0; top < grey.rows; top += kBandRows) {
    const int bottom = std::min(grey.rows, top + kBandRows);
    const int from = std::max(0, top - 1), to = std::min(grey.rows, bottom + 1);
    cv::cornerMinEigenVal(grey.rowRange(from, to), band, kBlockSize, kGradientSize);
    band.rowRange(top - from, bottom - from).copyTo(strength.rowRange(top, bottom));
  }
}

// The local maxima of the strengths, inside a pixel from the edges, in the
// order of their place in the image.
std::vector<const float*> local_maxima(const cv::Mat& strength) {
  std::vector<const float*> maxima;
  cv::Mat dilated;
  for (int top = 0; top < strength.rows; top += kBandRows) {
    const int bottom = std::min(strength.rows, top + kBandRows);
    // A band of the image dilates with the rows beside it, as the whole does.
    cv::dilate(strength.rowRange(top, bottom), dilated, cv::Mat());
    for (int y = std::max(top, 1); y < std::min(bottom, strength.rows - 1); ++y) {
      const float* value = strength.ptr<float>(y);
      const float* most = dilated.ptr<float>(y - top);
      for (int x = 1; x < strength.cols - 1; ++x)
        if (value[x] != 0 && value[x] == most[x]) maxima.push_back(value + x);
    }
  }
  return maxima;
}

}  // namespace

std::vector<cv::Point2f> find_corners(const cv::Mat& grey, int max_corners, double quality,
                                      double min_distance) {
  cv::Mat strength;
  measure_strengths(grey, strength);
  double strongest = 0;
  cv::minMaxLoc(strength, nullptr, &strongest);
  cv::threshold(strength, strength, strongest * quality, 0, cv::THRESH_TOZERO);
  std::vector<const float*> maxima = local_maxima(strength);
  // Strongest first; of equal ones, the later in the image first.
  std::sort(maxima.begin(), maxima.end(), [](const float* a, const float* b) {
    return *a > *b ? true : *a < *b ? false : a > b;
  });

  // Each corner kept keeps others from within min_distance of it: those
  // already kept are found in a grid of cells of that side.
  std::vector<cv::Point2f> corners;
  const int cell = cvRound(min_distance);
  const int grid_width = (grey.cols + cell - 1) / cell;
  const int grid_height = (grey.rows + cell - 1) / cell;
  std::vector<std::vector<cv::Point2f>> grid(static_cast<size_t>(grid_width) * grid_height);
  const double least_square = min_distance * min_distance;
  for (const float* maximum : maxima) {
    const auto offset =
        static_cast<size_t>(reinterpret_cast<const uchar*>(maximum) - strength.data);
    const int y = static_cast<int>(offset / strength.step[0]);
    const int x = static_cast<int>((offset - y * strength.step[0]) / sizeof(float));
    const int cell_x = x / cell, cell_y = y / cell;
    bool far = true;
    for (int yy = std::max(0, cell_y - 1); far && yy <= std::min(grid_height - 1, cell_y + 1); ++yy)
      for (int xx = std::max(0, cell_x - 1); far && xx <= std::min(grid_width - 1, cell_x + 1);
           ++xx)
        for (const cv::Point2f& kept : grid[static_cast<size_t>(yy) * grid_width + xx]) {
          const float dx = x - kept.x, dy = y - kept.y;
          if (dx * dx + dy * dy < least_square) {
            far = false;
            break;
          }
        }
    if (!far) continue;
    grid[static_cast<size_t>(cell_y) * grid_width + cell_x].emplace_back(x, y);
    corners.emplace_back(x, y);
    if (static_cast<int>(corners.size()) == max_corners) break;
  }
  return corners;
}
