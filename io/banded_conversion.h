// swscale's unscaled conversions between 8-bit BGR and 4:2:0 Y'CbCr
// (bicubic, the default coefficients: the PIM1 writer's way in, the default
// run's way out of the decoder) cut into bands of rows on a few threads,
// with the bytes of one conversion of the whole picture. swscale's own slice
// threads give other bytes here: its shortcut from BGR codes the first and
// the last pair of rows of each call unlike the same rows inside one. So
// each band is converted by a call of its own, and the pair of rows on
// either side of a cut between two bands is taken from a call of three
// pairs, where it lies inside.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "io/ffmpeg_handles.h"
#include "io/slice_workers.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

class BandedConversion {
 public:
  BandedConversion() = default;
  ~BandedConversion() { free_all(); }
  BandedConversion(const BandedConversion&) = delete;
  BandedConversion& operator=(const BandedConversion&) = delete;

  // True for the pairs of formats it converts (BGR24 and YUV420P, either
  // way); others take one sws_scale call.
  static bool converts_between(AVPixelFormat from, AVPixelFormat to);
  // Conversions of pictures of `size` on up to `threads` threads (the
  // caller's among them). False when swscale refuses one (errno ENOMEM: for
  // want of memory).
  bool open(cv::Size size, AVPixelFormat from, AVPixelFormat to, int flags, int threads);
  bool opened_for(cv::Size size, AVPixelFormat from, AVPixelFormat to) const {
    return !bands_.empty() && size == size_ && from == from_ && to == to_;
  }
  // The whole picture, plane by plane as sws_scale takes them.
  void convert(const uint8_t* const from[4], const int from_step[4], uint8_t* const to[4],
               const int to_step[4]);
  void free_all();

 private:
  struct Band {
    int top = 0, bottom = 0;         // rows [top, bottom) of the picture
    ScalerPtr whole;                 // the band's rows in one call
    ScalerPtr seam;                  // three pairs of rows about a cut
    std::vector<uint8_t> seam_rows;  // where a seam call writes
  };
  void convert_band(Band& band, const uint8_t* const from[4], const int from_step[4],
                    uint8_t* const to[4], const int to_step[4]);
  // Rows [top, top + rows) of the picture, the planes pointed at their first.
  void call(SwsContext* context, int top, int rows, const uint8_t* const from[4],
            const int from_step[4], uint8_t* const to[4], const int to_step[4]) const;
  // The pair of rows from `row` on, out of a seam call from `first` on.
  void take_pair(Band& band, int first, int row, const uint8_t* const from[4],
                 const int from_step[4], uint8_t* const to[4], const int to_step[4]) const;

  cv::Size size_;
  AVPixelFormat from_ = AV_PIX_FMT_NONE, to_ = AV_PIX_FMT_NONE;
  std::vector<Band> bands_;
  int seam_step_[4] = {0, 0, 0, 0};
  std::unique_ptr<SliceWorkers> workers_;
};
