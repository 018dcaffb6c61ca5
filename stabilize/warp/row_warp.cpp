#include "stabilize/warp/row_warp.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "stabilize/warp/bilinear_warp.h"

namespace {

// The row's time from the middle row, in frames.
double row_offset(double y, int height, double readout) {
  return height > 1 ? readout * (y / (height - 1) - 0.5) : 0;
}

// (I + g)^p applied to (x, y), to the second order: the motions are small.
cv::Point2d power(const cv::Matx33d& g, double p, cv::Point2d x) {
  const cv::Vec3d v(x.x, x.y, 1);
  const cv::Vec3d g1 = g * v, g2 = g * g1;
  const double c2 = p * (p - 1) / 2;
  return {x.x + p * g1[0] + c2 * g2[0], x.y + p * g1[1] + c2 * g2[1]};
}

// The point the row at time d saw as `middle` saw it: the scene moved by the
// motion's d-th power.
cv::Point2d seen_at(const ReadoutMotion& m, double d, cv::Point2d middle) {
  return d >= 0 ? power(m.after, d, middle) : power(m.before, -d, middle);
}

constexpr int kSteps = 3;  // the row's time from the estimate: 0.5 px after 1, far below after 3

// The pixel of an 8-bit frame at `p` taken inside it, bilinear.
template <typename Pixel>
Pixel sample_clamped(const cv::Mat& frame, cv::Point2d p) {
  const double x = std::clamp(p.x, 0.0, frame.cols - 1.0),
               y = std::clamp(p.y, 0.0, frame.rows - 1.0);
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, frame.cols - 1), y1 = std::min(y0 + 1, frame.rows - 1);
  const double fx = x - x0, fy = y - y0;
  Pixel out;
  for (int c = 0; c < Pixel::channels; ++c) {
    const double top = frame.at<Pixel>(y0, x0)[c] * (1 - fx) + frame.at<Pixel>(y0, x1)[c] * fx;
    const double below = frame.at<Pixel>(y1, x0)[c] * (1 - fx) + frame.at<Pixel>(y1, x1)[c] * fx;
    out[c] = cv::saturate_cast<uchar>(top * (1 - fy) + below * fy);
  }
  return out;
}

// The output pixels whose source lies beyond the frame, taken from the
// frame's nearest edge instead: the rows that have such pixels only.
template <typename Pixel>
void fill_from_edge(const cv::Mat& frame, const std::vector<SourceLine>& lines, int bands,
                    const std::vector<int64_t>& outside, cv::Mat& output) {
  const double right = frame.cols - 1, bottom = frame.rows - 1;
  for (int v = 0; v < output.rows; ++v) {
    if (outside[v] == 0) continue;
    for (int u = 0; u < output.cols; ++u) {
      const SourceLine& line = lines[static_cast<size_t>(v) * bands + u / kLineBand];
      const int k = u % kLineBand;
      const cv::Point2d p(line.x0 + line.ax * k, line.y0 + line.ay * k);
      if (p.x < 0 || p.y < 0 || p.x > right || p.y > bottom)
        output.at<Pixel>(v, u) = sample_clamped<Pixel>(frame, p);
    }
  }
}

}  // namespace

cv::Point2d read_position(const ReadoutMotion& m, int height, cv::Point2d middle) {
  cv::Point2d read = middle;
  for (int k = 0; k < kSteps; ++k) read = seen_at(m, row_offset(read.y, height, m.readout), middle);
  return read;
}

cv::Point2d middle_position(const ReadoutMotion& m, int height, cv::Point2d read) {
  const double d = row_offset(read.y, height, m.readout);
  return d >= 0 ? power(m.after, -d, read) : power(m.before, d, read);
}

double readout_wobble_px(const ReadoutMotion& m, cv::Size size) {
  if (m.readout <= 0) return 0;
  const double right = size.width - 1, bottom = size.height - 1;
  double largest = 0;
  for (const cv::Point2d corner : {cv::Point2d(0, 0), cv::Point2d(right, 0), cv::Point2d(0, bottom),
                                   cv::Point2d(right, bottom)})
    largest = std::max(largest, cv::norm(middle_position(m, size.height, corner) - corner));
  return largest;
}

int64_t readout_warp(const cv::Mat& frame, const cv::Matx23d& forward, const ReadoutMotion& m,
                     cv::Mat& output, bool nearest_edge) {
  output.create(frame.size(), frame.type());
  cv::Mat back;
  cv::invertAffineTransform(cv::Mat(forward), back);
  const cv::Matx23d b(back);
  const int width = frame.cols, height = frame.rows, bands = line_bands(width);
  const double right = width - 1, bottom = height - 1;
  // Each output row's read positions are nearly a straight line: exact at
  // the ends of bands of kLineBand columns, straight between (a few
  // thousandths of a pixel off at most).
  std::vector<SourceLine> lines(static_cast<size_t>(height) * bands);
  std::vector<int64_t> outside(height, 0);
  cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
    for (int v = rows.start; v < rows.end; ++v) {
      const auto read_at = [&](double u) {
        return read_position(
            m, height, {b(0, 0) * u + b(0, 1) * v + b(0, 2), b(1, 0) * u + b(1, 1) * v + b(1, 2)});
      };
      cv::Point2d start = read_at(0);
      for (int band = 0; band < bands; ++band) {
        const int left = band * kLineBand, last = std::min(left + kLineBand, width - 1);
        const cv::Point2d end = read_at(last);
        const double span = std::max(1, last - left);
        SourceLine& line = lines[static_cast<size_t>(v) * bands + band];
        line = {start.x, (end.x - start.x) / span, start.y, (end.y - start.y) / span};
        const auto inside = [&](cv::Point2d p) {
          return p.x >= 0 && p.y >= 0 && p.x <= right && p.y <= bottom;
        };
        // A straight piece with both ends inside the frame is inside.
        const int stop = std::min(left + kLineBand, width);
        if (!inside(start) || !inside(end))
          for (int u = left; u < stop; ++u)
            if (!inside({line.x0 + line.ax * (u - left), line.y0 + line.ay * (u - left)}))
              ++outside[v];
        start = end;
      }
    }
  });
  if (warp_bgr_bilinear_lines(frame, lines, output)) {
    if (nearest_edge) fill_from_edge<cv::Vec3b>(frame, lines, bands, outside, output);
  } else {
    cv::Mat map_x(frame.size(), CV_32FC1), map_y(frame.size(), CV_32FC1);
    for (int v = 0; v < height; ++v)
      for (int u = 0; u < width; ++u) {
        const SourceLine& line = lines[static_cast<size_t>(v) * bands + u / kLineBand];
        const int k = u % kLineBand;
        map_x.at<float>(v, u) = static_cast<float>(line.x0 + line.ax * k);
        map_y.at<float>(v, u) = static_cast<float>(line.y0 + line.ay * k);
      }
    cv::remap(frame, output, map_x, map_y, cv::INTER_LINEAR,
              nearest_edge ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT, cv::Scalar::all(0));
  }
  int64_t count = 0;
  for (int64_t n : outside) count += n;
  return count;
}

bool readout_covers(const cv::Matx23d& forward, const ReadoutMotion& m, cv::Size size) {
  cv::Mat back;
  cv::invertAffineTransform(cv::Mat(forward), back);
  const cv::Matx23d b(back);
  const double right = size.width - 1, bottom = size.height - 1;
  const auto inside = [&](double u, double v) {
    const cv::Point2d middle(b(0, 0) * u + b(0, 1) * v + b(0, 2),
                             b(1, 0) * u + b(1, 1) * v + b(1, 2));
    const cv::Point2d read = read_position(m, size.height, middle);
    return read.x >= 0 && read.y >= 0 && read.x <= right && read.y <= bottom;
  };
  constexpr int kStep = 4;
  for (int u = 0;; u = std::min(u + kStep, size.width - 1)) {
    if (!inside(u, 0) || !inside(u, bottom)) return false;
    if (u == size.width - 1) break;
  }
  for (int v = 0;; v = std::min(v + kStep, size.height - 1)) {
    if (!inside(0, v) || !inside(right, v)) return false;
    if (v == size.height - 1) break;
  }
  return true;
}
