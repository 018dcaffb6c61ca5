#include "stabilize/warp/bilinear_warp.h"

// The AVX2 path exists on x86 only, and not in a build without SIMD
// (TAVRIN_SIMD=OFF defines TAVRIN_NO_SIMD); elsewhere every warp of this
// kind is declined and so goes to cv::warpAffine.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(TAVRIN_NO_SIMD)
#define TAVRIN_AVX2_WARP 1
#endif

#ifdef TAVRIN_AVX2_WARP

#include <immintrin.h>
#ifdef __SANITIZE_THREAD__
#include <sanitizer/tsan_interface.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kFracBits = 5;  // source coordinates in 1/32 pixel
constexpr int kFrac = 1 << kFracBits;
constexpr int kCoordBits = 10;  // the per-column sums are kept in 1/1024 pixel
constexpr double kCoordScale = 1 << kCoordBits;
constexpr int kRoundDelta = (1 << kCoordBits) / kFrac / 2;
constexpr int kWeightBits = 2 * kFracBits;  // the four weights sum to 1 << 10
constexpr int kLimit = 1 << 30;             // far from int overflow
constexpr int kTileRows = 32, kTileColumns = 256;

using Inverse = std::array<double, 6>;

// True when every fixed-point coordinate sum stays well inside an int.
bool in_range(const Inverse& M, cv::Size size) {
  for (double v : M)
    if (!std::isfinite(v)) return false;
  const double reach = (std::abs(M[0]) + std::abs(M[3])) * size.width +
                       (std::abs(M[1]) + std::abs(M[4])) * size.height + std::abs(M[2]) +
                       std::abs(M[5]) + 1;
  return reach * kCoordScale < kLimit;
}

// Any pixel, taps outside the source read as 0. X and Y are the source
// coordinates in 1/32 pixel.
void warp_pixel(const cv::Mat& src, int X, int Y, uchar* out) {
  const int sx = X >> kFracBits, sy = Y >> kFracBits;
  const int ax = X & (kFrac - 1), ay = Y & (kFrac - 1);
  const int weight[4] = {(kFrac - ax) * (kFrac - ay), ax * (kFrac - ay), (kFrac - ax) * ay,
                         ax * ay};
  int sum[3] = {1 << (kWeightBits - 1), 1 << (kWeightBits - 1), 1 << (kWeightBits - 1)};
  for (int k = 0; k < 4; ++k) {
    const int tx = sx + (k & 1), ty = sy + (k >> 1);
    if (tx < 0 || ty < 0 || tx >= src.cols || ty >= src.rows) continue;
    const uchar* p = src.ptr<uchar>(ty) + 3 * tx;
    for (int c = 0; c < 3; ++c) sum[c] += weight[k] * p[c];
  }
  for (int c = 0; c < 3; ++c) out[c] = static_cast<uchar>(sum[c] >> kWeightBits);
}

// One pixel whose 2x2 neighbourhood and the two bytes after it lie inside
// the source: the three channel sums, rounded, in lanes 0..2. *wx holds the
// byte pair (32 - ax, ax) twice, *wy the 16-bit pair (32 - ay, ay).
__attribute__((target("avx2"), always_inline)) inline __m128i interior_pixel(const uchar* p,
                                                                             size_t step,
                                                                             const int* wx,
                                                                             const int* wy) {
  const __m128i rows =
      _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + step)));
  // (left, right) byte pairs: top B, bottom B, top G, bottom G, top R,
  // bottom R; so the horizontal sums come out as (top, bottom) pairs.
  const __m128i pairs =
      _mm_shuffle_epi8(rows, _mm_setr_epi8(0, 3, 8, 11, 1, 4, 9, 12, 2, 5, 10, 13, -1, -1, -1, -1));
  // Broadcast straight from memory: no shuffle.
  const __m128i weight_x = _mm_castps_si128(_mm_broadcast_ss(reinterpret_cast<const float*>(wx)));
  const __m128i weight_y = _mm_castps_si128(_mm_broadcast_ss(reinterpret_cast<const float*>(wy)));
  const __m128i sums = _mm_madd_epi16(_mm_maddubs_epi16(pairs, weight_x), weight_y);
  return _mm_srli_epi32(_mm_add_epi32(sums, _mm_set1_epi32(1 << (kWeightBits - 1))), kWeightBits);
}

// Four interior pixels from their offsets and packed weights.
__attribute__((target("avx2"), always_inline)) inline void warp_interior4(
    const uchar* src, size_t step, const int* offset, const int* wx, const int* wy, uchar* out) {
  const __m128i r0 = interior_pixel(src + offset[0], step, wx, wy);
  const __m128i r1 = interior_pixel(src + offset[1], step, wx + 1, wy + 1);
  const __m128i r2 = interior_pixel(src + offset[2], step, wx + 2, wy + 2);
  const __m128i r3 = interior_pixel(src + offset[3], step, wx + 3, wy + 3);
  const __m128i compact = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m128i bytes =
      _mm_shuffle_epi8(_mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3)), compact);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
  const int last = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
  std::memcpy(out + 8, &last, 4);
}

struct RowContext {
  const cv::Mat& src;
  const Inverse& M;
  const std::vector<int>& adelta;
  const std::vector<int>& bdelta;
};

// Per-pixel source offset and packed weights of one row, and per group of
// eight whether all of them are interior. Written whole before any pixel is
// read back, so the reads never wait on the stores just made.
struct RowScratch {
  std::vector<int> offset, wx, wy;
  std::vector<char> interior;
  explicit RowScratch(int width)
      : offset(width), wx(width), wy(width), interior(static_cast<size_t>(width) / 8) {}
};

// Columns [begin, end) of an output row whose column x samples the source at
// (X0 + adelta[x], Y0 + bdelta[x]) in 1/1024 pixel; begin is a multiple of 8.
__attribute__((target("avx2"))) void warp_span(const cv::Mat& src, const int* adelta,
                                               const int* bdelta, int X0, int Y0,
                                               RowScratch& scratch, int begin, int end,
                                               uchar* out) {
  const int shift = kCoordBits - kFracBits;
  const size_t step = src.step[0];
  const __m256i vX0 = _mm256_set1_epi32(X0), vY0 = _mm256_set1_epi32(Y0);
  const __m256i frac_mask = _mm256_set1_epi32(kFrac - 1), frac = _mm256_set1_epi32(kFrac);
  const __m256i vstep = _mm256_set1_epi32(static_cast<int>(step)), minus1 = _mm256_set1_epi32(-1);
  // Interior: 0 <= sx <= cols - 3 (so the 8-byte load stays in the row) and
  // 0 <= sy <= rows - 2.
  const __m256i x_end = _mm256_set1_epi32(src.cols - 2), y_end = _mm256_set1_epi32(src.rows - 1);
  const int groups = (end - begin) / 8;
  for (int g = 0; g < groups; ++g) {
    const int x = begin + 8 * g;
    const __m256i X = _mm256_srai_epi32(
        _mm256_add_epi32(vX0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&adelta[x]))),
        shift);
    const __m256i Y = _mm256_srai_epi32(
        _mm256_add_epi32(vY0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&bdelta[x]))),
        shift);
    const __m256i sx = _mm256_srai_epi32(X, kFracBits), sy = _mm256_srai_epi32(Y, kFracBits);
    const __m256i inside = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(sx, minus1), _mm256_cmpgt_epi32(x_end, sx)),
        _mm256_and_si256(_mm256_cmpgt_epi32(sy, minus1), _mm256_cmpgt_epi32(y_end, sy)));
    scratch.interior[g] = _mm256_movemask_epi8(inside) == -1;
    const __m256i ax = _mm256_and_si256(X, frac_mask), ay = _mm256_and_si256(Y, frac_mask);
    const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(sy, vstep),
                                         _mm256_add_epi32(sx, _mm256_add_epi32(sx, sx)));
    // Byte pair (32 - ax, ax) twice and 16-bit pair (32 - ay, ay), low first.
    const __m256i byte_pair = _mm256_or_si256(_mm256_slli_epi32(ax, 8), _mm256_sub_epi32(frac, ax));
    const __m256i pair_x = _mm256_or_si256(byte_pair, _mm256_slli_epi32(byte_pair, 16));
    const __m256i pair_y = _mm256_or_si256(_mm256_slli_epi32(ay, 16), _mm256_sub_epi32(frac, ay));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&scratch.offset[x]), off);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&scratch.wx[x]), pair_x);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&scratch.wy[x]), pair_y);
  }
  for (int g = 0; g < groups; ++g) {
    const int x = begin + 8 * g;
    if (scratch.interior[g]) {
      // Source row sy + 3, which the output row two further down reads,
      // fetched ahead: the hardware does not follow the slanted path of a
      // turned frame, and waiting on it took half the time.
      _mm_prefetch(reinterpret_cast<const char*>(src.data) + scratch.offset[x] + 3 * step,
                   _MM_HINT_T0);
      warp_interior4(src.data, step, &scratch.offset[x], &scratch.wx[x], &scratch.wy[x],
                     out + 3 * x);
      warp_interior4(src.data, step, &scratch.offset[x + 4], &scratch.wx[x + 4], &scratch.wy[x + 4],
                     out + 3 * (x + 4));
    } else {
      for (int i = x; i < x + 8; ++i)
        warp_pixel(src, (X0 + adelta[i]) >> shift, (Y0 + bdelta[i]) >> shift, out + 3 * i);
    }
  }
  for (int x = begin + 8 * groups; x < end; ++x)
    warp_pixel(src, (X0 + adelta[x]) >> shift, (Y0 + bdelta[x]) >> shift, out + 3 * x);
}

// Columns [begin, end) of row y under the one matrix.
__attribute__((target("avx2"))) void warp_row(const RowContext& ctx, RowScratch& scratch, int y,
                                              int begin, int end, uchar* out) {
  const int X0 = cv::saturate_cast<int>((ctx.M[1] * y + ctx.M[2]) * kCoordScale) + kRoundDelta;
  const int Y0 = cv::saturate_cast<int>((ctx.M[4] * y + ctx.M[5]) * kCoordScale) + kRoundDelta;
  warp_span(ctx.src, ctx.adelta.data(), ctx.bdelta.data(), X0, Y0, scratch, begin, end, out);
}

// Columns [begin, end) of row y along its own source line, which starts at
// column `begin` (begin is a multiple of 8).
__attribute__((target("avx2"))) void warp_line(const cv::Mat& src, const SourceLine& line,
                                               RowScratch& scratch, std::vector<int>& adelta,
                                               std::vector<int>& bdelta, int begin, int end,
                                               uchar* out) {
  for (int x = begin; x < end; ++x) {
    adelta[x] = cv::saturate_cast<int>(line.ax * (x - begin) * kCoordScale);
    bdelta[x] = cv::saturate_cast<int>(line.ay * (x - begin) * kCoordScale);
  }
  const int X0 = cv::saturate_cast<int>(line.x0 * kCoordScale) + kRoundDelta;
  const int Y0 = cv::saturate_cast<int>(line.y0 * kCoordScale) + kRoundDelta;
  warp_span(src, adelta.data(), bdelta.data(), X0, Y0, scratch, begin, end, out);
}

// ThreadSanitizer cannot see how TBB, under cv::parallel_for_, hands the
// rows out and takes them back (its own atomics, not instrumented), and
// would take every row for a race with the caller. These tell it that
// order, so it still checks the rows against each other and the rest.
#ifdef __SANITIZE_THREAD__
void handed_over(const void* token) { __tsan_release(const_cast<void*>(token)); }
void taken_back(const void* token) { __tsan_acquire(const_cast<void*>(token)); }
#else
void handed_over(const void*) {}
void taken_back(const void*) {}
#endif

// The rows of dst as OpenCV's parallel loop runs them, a band at a time.
class WarpRows : public cv::ParallelLoopBody {
 public:
  WarpRows(const RowContext& ctx, cv::Mat& dst) : ctx_(ctx), dst_(dst) {}

  void operator()(const cv::Range& rows) const override {
    taken_back(this);
    // Tiles of kTileRows x kTileColumns, so the source pixels a tile reads
    // stay in the first-level cache while it is done.
    RowScratch scratch(dst_.cols);
    for (int top = rows.start; top < rows.end; top += kTileRows) {
      const int bottom = std::min(top + kTileRows, rows.end);
      for (int left = 0; left < dst_.cols; left += kTileColumns) {
        const int right = std::min(left + kTileColumns, dst_.cols);
        for (int y = top; y < bottom; ++y)
          warp_row(ctx_, scratch, y, left, right, dst_.ptr<uchar>(y));
      }
    }
    handed_over(this);
  }

 private:
  const RowContext& ctx_;
  cv::Mat& dst_;
};

// The rows of dst along their source lines, a band at a time.
class WarpLines : public cv::ParallelLoopBody {
 public:
  WarpLines(const cv::Mat& src, const std::vector<SourceLine>& lines, cv::Mat& dst)
      : src_(src), lines_(lines), dst_(dst) {}

  void operator()(const cv::Range& rows) const override {
    taken_back(this);
    RowScratch scratch(dst_.cols);
    std::vector<int> adelta(dst_.cols), bdelta(dst_.cols);
    const int bands = line_bands(dst_.cols);
    for (int top = rows.start; top < rows.end; top += kTileRows) {
      const int bottom = std::min(top + kTileRows, rows.end);
      for (int band = 0; band < bands; ++band) {
        const int left = band * kLineBand, right = std::min(left + kLineBand, dst_.cols);
        for (int y = top; y < bottom; ++y)
          warp_line(src_, lines_[static_cast<size_t>(y) * bands + band], scratch, adelta, bdelta,
                    left, right, dst_.ptr<uchar>(y));
      }
    }
    handed_over(this);
  }

 private:
  const cv::Mat& src_;
  const std::vector<SourceLine>& lines_;
  cv::Mat& dst_;
};

}  // namespace

bool warp_bgr_bilinear_lines(const cv::Mat& src, const std::vector<SourceLine>& lines,
                             cv::Mat& dst) {
  constexpr int kMaxSide = 32767;
  if (src.type() != CV_8UC3 || dst.type() != CV_8UC3 || src.data == dst.data) return false;
  if (src.cols < 2 || src.rows < 2 || src.cols >= kMaxSide || src.rows >= kMaxSide) return false;
  if (dst.cols >= kMaxSide || dst.rows >= kMaxSide) return false;
  if (src.step[0] * static_cast<size_t>(src.rows) >= static_cast<size_t>(kLimit)) return false;
  if (lines.size() != static_cast<size_t>(dst.rows) * line_bands(dst.cols)) return false;
  if (!bilinear_warp_has_avx2()) return false;
  for (const SourceLine& l : lines) {
    if (!std::isfinite(l.x0) || !std::isfinite(l.y0) || !std::isfinite(l.ax) ||
        !std::isfinite(l.ay))
      return false;
    const double reach =
        std::abs(l.x0) + std::abs(l.y0) + (std::abs(l.ax) + std::abs(l.ay)) * kLineBand + 1;
    if (reach * kCoordScale >= kLimit) return false;
  }
  const WarpLines rows(src, lines, dst);
  handed_over(&rows);
  cv::parallel_for_(cv::Range(0, dst.rows), rows, static_cast<double>(dst.total()) / (1 << 16));
  taken_back(&rows);
  return true;
}

bool bilinear_warp_has_avx2() { return __builtin_cpu_supports("avx2"); }

bool warp_bgr_bilinear(const cv::Mat& src, const cv::Mat& matrix, cv::Mat& dst) {
  constexpr int kMaxSide = 32767;
  if (src.type() != CV_8UC3 || dst.type() != CV_8UC3 || src.data == dst.data) return false;
  if (src.cols < 2 || src.rows < 2 || src.cols >= kMaxSide || src.rows >= kMaxSide) return false;
  if (dst.cols >= kMaxSide || dst.rows >= kMaxSide || matrix.size() != cv::Size(3, 2)) return false;
  if (src.step[0] * static_cast<size_t>(src.rows) >= static_cast<size_t>(kLimit)) return false;
  if (!bilinear_warp_has_avx2()) return false;
  const Inverse M = warp_inverse_map(matrix);
  if (!in_range(M, dst.size())) return false;

  std::vector<int> adelta(dst.cols), bdelta(dst.cols);
  for (int x = 0; x < dst.cols; ++x) {
    adelta[x] = cv::saturate_cast<int>(M[0] * x * kCoordScale);
    bdelta[x] = cv::saturate_cast<int>(M[3] * x * kCoordScale);
  }
  const RowContext ctx{src, M, adelta, bdelta};
  const WarpRows rows(ctx, dst);
  handed_over(&rows);
  cv::parallel_for_(cv::Range(0, dst.rows), rows, static_cast<double>(dst.total()) / (1 << 16));
  taken_back(&rows);
  return true;
}

#else

bool bilinear_warp_has_avx2() { return false; }

bool warp_bgr_bilinear(const cv::Mat&, const cv::Mat&, cv::Mat&) { return false; }

bool warp_bgr_bilinear_lines(const cv::Mat&, const std::vector<SourceLine>&, cv::Mat&) {
  return false;
}

#endif

std::array<double, 6> warp_inverse_map(const cv::Mat& matrix) {
  cv::Mat_<double> m;
  matrix.convertTo(m, CV_64F);
  std::array<double, 6> M = {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2)};
  double d = M[0] * M[4] - M[1] * M[3];
  d = d != 0 ? 1. / d : 0;
  const double a11 = M[4] * d, a22 = M[0] * d;
  M[0] = a11;
  M[1] *= -d;
  M[3] *= -d;
  M[4] = a22;
  const double b1 = -M[0] * M[2] - M[1] * M[5];
  const double b2 = -M[3] * M[2] - M[4] * M[5];
  M[2] = b1;
  M[5] = b2;
  return M;
}
