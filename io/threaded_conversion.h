// The conversion of BGR frames to and from a codec's pictures (Y'CbCr, or
// planar RGB such as gbrp10le) on swscale's slice threads, as the codecs
// around it run on every core. 16-bit frames (CV_16UC3) go through three
// planes of 16-bit G, B and R, as swscale does them fastest (its packed
// 16-bit BGR code is five times slower, reading each sample through a format
// lookup); 8-bit ones (CV_8UC3) go as they are.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "io/ffmpeg_handles.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

class ThreadedConversion {
 public:
  ThreadedConversion() = default;
  ~ThreadedConversion() { free_all(); }
  ThreadedConversion(const ThreadedConversion&) = delete;
  ThreadedConversion& operator=(const ThreadedConversion&) = delete;

  // From BGR frames of `depth` (CV_8U or CV_16U) to pictures in `yuv`
  // (to_yuv) or back, at `size`, with swscale's flags (SWS_BICUBIC...), on
  // `threads` threads (0: one per core; one where no more may start). False
  // when swscale refuses it (errno ENOMEM: for want of memory).
  bool open(cv::Size size, int depth, AVPixelFormat yuv, bool to_yuv, int flags, int threads);
  // Opened for these.
  bool converts(cv::Size size, int depth, AVPixelFormat yuv, bool to_yuv) const {
    return context_ && size == size_ && depth == depth_ && yuv == yuv_ && to_yuv == to_yuv_;
  }
  // For its colour (io/colour_description.h): the slices take what is set.
  SwsContext* context() const { return context_.get(); }

  // A frame of the size into the picture's planes (row steps as sws_scale
  // takes them).
  bool to_yuv(const cv::Mat& bgr, uint8_t* const planes[4], const int steps[4]);
  // The picture into a frame of the size and depth (made CV_8UC3 or
  // CV_16UC3 where it is not).
  bool to_bgr(const uint8_t* const planes[4], const int steps[4], cv::Mat& bgr);
  void free_all();

 private:
  // Converts the whole picture between the two frames' planes.
  bool convert(const uint8_t* const from[4], const int from_step[4], AVPixelFormat from_format,
               uint8_t* const to[4], const int to_step[4], AVPixelFormat to_format);

  ScalerPtr context_;
  FramePtr from_frame_;
  FramePtr to_frame_;
  std::vector<cv::Mat> planes_;  // B, G, R of 16-bit frames
  cv::Size size_;
  int depth_ = CV_16U;
  AVPixelFormat yuv_ = AV_PIX_FMT_NONE;
  bool to_yuv_ = true;
};
