// A faster way to the exact bytes of
//   cv::warpAffine(src, dst, matrix, dst.size(), cv::INTER_LINEAR,
//                  cv::BORDER_CONSTANT, cv::Scalar::all(0))
// for 8-bit three-channel images. OpenCV's warp works in fixed point: source
// coordinates in 1/32 pixel, the four weights of a bilinear tap summing to
// 1024 (times 32), taps outside the source read as 0. This does the same
// arithmetic with AVX2, row by row, in about 40% of the time.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <vector>

// Warps src (CV_8UC3) with the forward 2x3 matrix into dst, which keeps its
// size and must be CV_8UC3 and not share pixels with src. Returns false, with
// dst untouched, where it does not apply: another type, no AVX2 path
// (bilinear_warp_has_avx2), an image under 2x2, of 32767 pixels a side or
// more or of 1 GB, or a matrix whose coordinates would leave its integer
// range. The caller then uses cv::warpAffine.
bool warp_bgr_bilinear(const cv::Mat& src, const cv::Mat& matrix, cv::Mat& dst);

// True when warp_bgr_bilinear has its AVX2 path: built in (x86, not a build
// with TAVRIN_SIMD=OFF) and the CPU has AVX2.
bool bilinear_warp_has_avx2();

// A warp whose output rows each sample the source along lines of their own
// (a rolling shutter's rows put back, row_warp.h): the output row y is cut
// into bands of kLineBand columns, and the column x of band b samples the
// source at (x0 + ax (x - b kLineBand), y0 + ay (x - b kLineBand)), with the
// same fixed-point bilinear taps as above (outside: 0).
constexpr int kLineBand = 256;
struct SourceLine {
  double x0 = 0, ax = 0, y0 = 0, ay = 0;
};
inline int line_bands(int width) { return (width + kLineBand - 1) / kLineBand; }

// Warps src (CV_8UC3) into dst (CV_8UC3, not sharing pixels with src) along
// `lines`, row by row and band by band (dst.rows x line_bands(dst.cols)).
// False, with dst untouched, where it does not apply (as above); the caller
// then samples another way.
bool warp_bgr_bilinear_lines(const cv::Mat& src, const std::vector<SourceLine>& lines,
                             cv::Mat& dst);

// The inverse of a forward 2x3 matrix, computed in the order cv::warpAffine
// uses, so it holds the same doubles (a singular matrix gives zeros, as
// there): a b c d e f for x' = a x + b y + c, y' = d x + e y + f.
std::array<double, 6> warp_inverse_map(const cv::Mat& matrix);
