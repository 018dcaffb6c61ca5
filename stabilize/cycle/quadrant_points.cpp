/*
 * Filters points by position and returns their indices in ascending order, leaving the points
 * untouched.
 */
#include "stabilize/cycle/quadrant_points.h"

std::vector<int> select_quadrant_points(const cv::Mat& image, const cv::Point2f* points,
                                        int count) {
  const int w = image.cols, h = image.rows;
  const int w2 = w / 2, h2 = h / 2;
  std::vector<int> kept;
  for (int i = 0; i < count; ++i) {
    const int x = static_cast<int>(points[i].x);
    const int y = static_cast<int>(points[i].y);
    // With h = 480, a y of 240.7 truncates to 240, equals h2 and is left out.
    const bool row_inside = (0 < y && y < h2) || (h2 < y && y < h);
    const bool column_inside = (0 < x && x < w2) || (w2 < x && x < w);
    if (row_inside && column_inside) kept.push_back(i);
  }
  return kept;
}
