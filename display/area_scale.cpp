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

// sum[i] += weight * row[i] for `count` values, 16 at a time where it can.
void add_weighted_row(const uchar* row, float weight, float* sum, int count) {
  int i = 0;
#if CV_SIMD128
  const cv::v_float32x4 w = cv::v_setall_f32(weight);
  for (; i + 16 <= count; i += 16) {
    cv::v_uint16x8 low, high;
    cv::v_expand(cv::v_load(row + i), low, high);
    cv::v_uint32x4 part[4];
    cv::v_expand(low, part[0], part[1]);
    cv::v_expand(high, part[2], part[3]);
    for (int k = 0; k < 4; ++k) {
      const cv::v_float32x4 value = cv::v_cvt_f32(cv::v_reinterpret_as_s32(part[k]));
      cv::v_store(sum + i + 4 * k, cv::v_fma(value, w, cv::v_load(sum + i + 4 * k)));
    }
  }
#endif
  for (; i < count; ++i) sum[i] += weight * row[i];
}

// Along one row: the columns each target pixel covers, weighed, rounded. The
// channel count is fixed at compile time so the sums stay in registers.
template <int kChannels>
void along_row(const float* sum, const std::vector<Span>& columns, uchar* out) {
  for (const Span& along : columns) {
    float value[kChannels] = {};
    const float* in = sum + static_cast<size_t>(along.first) * kChannels;
    for (const float weight : along.weights) {
      for (int c = 0; c < kChannels; ++c) value[c] += weight * in[c];
      in += kChannels;
    }
    for (int c = 0; c < kChannels; ++c) *out++ = cv::saturate_cast<uchar>(value[c]);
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
    for (int y = range.start; y < range.end; ++y) {
      // Down: the rows this target row covers, weighed, into one row.
      const Span& down = rows[static_cast<size_t>(y)];
      std::fill(sum.begin(), sum.end(), 0.0f);
      for (size_t k = 0; k < down.weights.size(); ++k)
        add_weighted_row(source.ptr<uchar>(down.first + static_cast<int>(k)), down.weights[k],
                         sum.data(), row_values);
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
