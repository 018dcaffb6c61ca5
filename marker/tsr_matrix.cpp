#include "marker/tsr_matrix.h"

cv::Mat get_tsr_matrix(const std::vector<cv::Point>& source, const std::vector<cv::Point>& target,
                       std::ostream& out) {
  const int n = static_cast<int>(source.size());
  if (n < 2) {
    out << "get_tsr_matrix():not enough points." << std::endl;
    return cv::Mat();
  }
  // Only the first n targets are read: a shorter target list has no pair for
  // every source point.
  if (target.size() < source.size()) {
    out << "get_tsr_matrix():not enough target points." << std::endl;
    return cv::Mat();
  }
  cv::Mat a = cv::Mat::zeros(2 * n, 4, CV_64F);
  cv::Mat rhs = cv::Mat::zeros(2 * n, 1, CV_64F);
  cv::Mat p = cv::Mat::zeros(4, 1, CV_64F);
  for (int i = 0; i < n; ++i) {
    const double x = source[i].x, y = source[i].y;
    double* even = a.ptr<double>(2 * i);
    double* odd = a.ptr<double>(2 * i + 1);
    even[0] = x, even[1] = -y, even[2] = 1, even[3] = 0;
    odd[0] = y, odd[1] = x, odd[2] = 0, odd[3] = 1;
    rhs.at<double>(2 * i) = target[i].x;
    rhs.at<double>(2 * i + 1) = target[i].y;
  }
  // Exact for two distinct points, least squares for more, minimum norm when
  // the points are degenerate.
  cv::solve(a, rhs, p, cv::DECOMP_SVD);
  const double pa = p.at<double>(0), pb = p.at<double>(1);
  const double tx = p.at<double>(2), ty = p.at<double>(3);
  return (cv::Mat_<double>(2, 3) << pa, -pb, tx, pb, pa, ty);
}
