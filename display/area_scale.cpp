// area_scale: one pass down the rows, then one along each row, in floats.
#include "display/area_scale.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core/hal/intrin.hpp>
#include <vector>

namespace {

// The source indices a target index covers, from `first`, with the share
// of each.
struct Span {
  int first = 0;
  std::vector<float> weights;
};

std::vector<Span> spans(int from, int to) {
  const double scale = static_cast<double>(from) / to;
  std::vector<Span> result(static_cast<size_t>(to));
  for (int t = 0; t < to; ++t) {
    const double begin = t * scale;
    const double end = std::min<double>(from, (t + 1) * scale);
    Span& span = result[static_cast<size_t>(t)];
    span.first = static_cast<int>(begin);
    for (int s = span.first; s < end; ++s) {
      const double covered = std::min<double>(s + 1, end) - std::max<double>(s, begin);
      if (covered > 1e-9) span.weights.push_back(static_cast<float>(covered / scale));
    }
  }
  return result;
}

// sum[i] = the weighed sum of the rows at i, for `count` values: 16 at a
// time in registers, through all the rows, where it can.
void down_rows(const std::vector<const uchar*>& rows, const std::vector<float>& weights, float* sum,
               int count) {
  const size_t n = rows.size();
  int i = 0;
#if CV_SIMD128
  for (; i + 16 <= count; i += 16) {
    cv::v_float32x4 acc[4] = {cv::v_setzero_f32(), cv::v_setzero_f32(), cv::v_setzero_f32(),
                              cv::v_setzero_f32()};
    for (size_t k = 0; k < n; ++k) {
      const cv::v_float32x4 w = cv::v_setall_f32(weights[k]);
      cv::v_uint16x8 low, high;
      cv::v_expand(cv::v_load(rows[k] + i), low, high);
      cv::v_uint32x4 part[4];
      cv::v_expand(low, part[0], part[1]);
      cv::v_expand(high, part[2], part[3]);
      for (int q = 0; q < 4; ++q)
        acc[q] = cv::v_fma(cv::v_cvt_f32(cv::v_reinterpret_as_s32(part[q])), w, acc[q]);
    }
    for (int q = 0; q < 4; ++q) cv::v_store(sum + i + 4 * q, acc[q]);
  }
#endif
  for (; i < count; ++i) {
    float value = 0;
    for (size_t k = 0; k < n; ++k) value += weights[k] * rows[k][i];
    sum[i] = value;
  }
}

// Along one row: the columns each target pixel covers, weighed, rounded. One
// sum a channel, named, so they stay in registers.
template <int kChannels>
void along_row(const float* sum, const std::vector<Span>& columns, uchar* out) {
  for (const Span& along : columns) {
    float v0 = 0, v1 = 0, v2 = 0, v3 = 0;
    const float* in = sum + static_cast<size_t>(along.first) * kChannels;
    for (const float weight : along.weights) {
      v0 += weight * in[0];
      if constexpr (kChannels > 1) v1 += weight * in[1];
      if constexpr (kChannels > 2) v2 += weight * in[2];
      if constexpr (kChannels > 3) v3 += weight * in[3];
      in += kChannels;
    }
    // The weights add up to one, so a sum lies within 0..255 (give or take
    // a float's rounding): rounded half up, never above 255.
    const auto level = [](float v) { return static_cast<uchar>(std::min(v + 0.5f, 255.0f)); };
    *out++ = level(v0);
    if constexpr (kChannels > 1) *out++ = level(v1);
    if constexpr (kChannels > 2) *out++ = level(v2);
    if constexpr (kChannels > 3) *out++ = level(v3);
  }
}

}  // namespace

void area_scale(const cv::Mat& source, cv::Mat& target, cv::Size size) {
  CV_Assert(source.depth() == CV_8U && source.channels() <= 4 && size.width > 0 &&
            size.height > 0 && size.width <= source.cols && size.height <= source.rows);
  const int channels = source.channels();
  target.create(size, source.type());
  const std::vector<Span> columns = spans(source.cols, size.width);
  const std::vector<Span> rows = spans(source.rows, size.height);
  const int row_values = source.cols * channels;

  cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range& range) {
    std::vector<float> sum(static_cast<size_t>(row_values));
    std::vector<const uchar*> covered;
    for (int y = range.start; y < range.end; ++y) {
      // Down: the rows this target row covers, weighed, into one row.
      const Span& down = rows[static_cast<size_t>(y)];
      covered.clear();
      for (size_t k = 0; k < down.weights.size(); ++k)
        covered.push_back(source.ptr<uchar>(down.first + static_cast<int>(k)));
      down_rows(covered, down.weights, sum.data(), row_values);
      uchar* out = target.ptr<uchar>(y);
      switch (channels) {
        case 1: along_row<1>(sum.data(), columns, out); break;
        case 2: along_row<2>(sum.data(), columns, out); break;
        case 3: along_row<3>(sum.data(), columns, out); break;
        default: along_row<4>(sum.data(), columns, out); break;
      }
    }
  });
}
