/*
 * Converts between OpenCV's BGR pictures and YUV planes with swscale's sliced, threaded scaling.
 * open() fixes size, depth, direction and thread count, and to_yuv() or to_bgr() then serves that
 * one direction. 8-bit pictures are handed over in place, while 16-bit ones pass through planes_,
 * as GBRP16 is planar and the Mat interleaved. Both ways end in convert(), which wraps the
 * caller's memory in two reusable frames, so one object serves one conversion at a time.
 */
#include "io/threaded_conversion.h"

#include <cerrno>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

void keep_memory(void*, uint8_t*) {}

// Points the frame at the caller's planes, under a reference that frees
// nothing: swscale's frame interface, the one that slices, takes only
// counted frames and would copy the picture into one of its own otherwise.
bool borrow(AVFrame& frame, const uint8_t* const planes[4], const int steps[4], cv::Size size,
            AVPixelFormat format) {
  av_frame_unref(&frame);
  frame.format = format;
  frame.width = size.width;
  frame.height = size.height;
  for (int i = 0; i < 4; ++i) {
    frame.data[i] = const_cast<uint8_t*>(planes[i]);
    frame.linesize[i] = planes[i] ? steps[i] : 0;
  }
  // The size of 1 is nominal, since the reference exists only to make the frame counted. The
  // planes stay the caller's and must outlive the conversion.
  frame.buf[0] = av_buffer_create(frame.data[0], 1, keep_memory, nullptr, 0);
  return frame.buf[0] != nullptr;
}

}  // namespace

bool ThreadedConversion::open(cv::Size size, int depth, AVPixelFormat yuv, bool to_yuv, int flags,
                              int threads) {
  free_all();
  // Cleared so that an old value is not taken for the cause of a failure below.
  errno = 0;
  const AVPixelFormat bgr = depth == CV_8U ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_GBRP16;
  const AVPixelFormat from = to_yuv ? bgr : yuv;
  const AVPixelFormat to = to_yuv ? yuv : bgr;
  context_.reset(sws_alloc_context());
  from_frame_.reset(av_frame_alloc());
  to_frame_.reset(av_frame_alloc());
  SwsContext* context = context_.get();
  bool made = context && from_frame_ && to_frame_;
  // Both sides have the same size, so only the format changes. The options must be in place before
  // sws_init_context(), which starts the threads from them.
  made = made && av_opt_set_int(context, "srcw", size.width, 0) >= 0 &&
         av_opt_set_int(context, "srch", size.height, 0) >= 0 &&
         av_opt_set_int(context, "src_format", from, 0) >= 0 &&
         av_opt_set_int(context, "dstw", size.width, 0) >= 0 &&
         av_opt_set_int(context, "dsth", size.height, 0) >= 0 &&
         av_opt_set_int(context, "dst_format", to, 0) >= 0 &&
         av_opt_set_int(context, "sws_flags", flags, 0) >= 0 &&
         av_opt_set_int(context, "threads", threads, 0) >= 0;
  if (made && sws_init_context(context, nullptr, nullptr) < 0) made = false;
  // Threads the process may not start (a limit on them) leave it to one.
  if (!made && threads != 1 && errno != ENOMEM) return open(size, depth, yuv, to_yuv, flags, 1);
  if (!made) {
    // Freeing may change errno, so it is saved for the caller to read.
    const int reason = errno;
    free_all();
    errno = reason;
    return false;
  }
  if (depth != CV_8U) {
    // Allocated once here and reused for each 16-bit picture.
    planes_.assign(3, cv::Mat());
    for (cv::Mat& plane : planes_) plane.create(size, CV_16UC1);
  }
  size_ = size;
  depth_ = depth;
  yuv_ = yuv;
  to_yuv_ = to_yuv;
  return true;
}

bool ThreadedConversion::to_yuv(const cv::Mat& bgr, uint8_t* const planes[4], const int steps[4]) {
  // A Mat of another size or type is refused, as the context and planes_ were set up for exactly
  // one.
  if (!context_ || !to_yuv_ || bgr.size() != size_ || bgr.type() != CV_MAKETYPE(depth_, 3))
    return false;
  if (depth_ == CV_8U) {
    const uint8_t* const packed[4] = {bgr.data, nullptr, nullptr, nullptr};
    const int packed_step[4] = {static_cast<int>(bgr.step[0]), 0, 0, 0};
    return convert(packed, packed_step, AV_PIX_FMT_BGR24, planes, steps, yuv_);
  }
  // The split gives B, G, R, so indices 1, 0, 2 below put them in G, B, R order. A pixel (10, 20,
  // 30) is passed on as 20, 10, 30.
  cv::split(bgr, planes_);
  // GBRP16's planes are G, B, R.
  const uint8_t* const rgb[4] = {planes_[1].data, planes_[0].data, planes_[2].data, nullptr};
  const int rgb_steps[4] = {static_cast<int>(planes_[1].step[0]),
                            static_cast<int>(planes_[0].step[0]),
                            static_cast<int>(planes_[2].step[0]), 0};
  return convert(rgb, rgb_steps, AV_PIX_FMT_GBRP16, planes, steps, yuv_);
}

bool ThreadedConversion::to_bgr(const uint8_t* const planes[4], const int steps[4], cv::Mat& bgr) {
  if (!context_ || to_yuv_) return false;
  if (depth_ == CV_8U) {
    // A Mat that already has this size and type keeps its memory, and swscale writes straight into
    // it.
    bgr.create(size_, CV_8UC3);
    uint8_t* const packed[4] = {bgr.data, nullptr, nullptr, nullptr};
    const int packed_step[4] = {static_cast<int>(bgr.step[0]), 0, 0, 0};
    return convert(planes, steps, yuv_, packed, packed_step, AV_PIX_FMT_BGR24);
  }
  uint8_t* const rgb[4] = {planes_[1].data, planes_[0].data, planes_[2].data, nullptr};
  const int rgb_steps[4] = {static_cast<int>(planes_[1].step[0]),
                            static_cast<int>(planes_[0].step[0]),
                            static_cast<int>(planes_[2].step[0]), 0};
  // swscale fills planes_ through the same 1, 0, 2 order, so they hold B, G, R again for the
  // merge. On failure `bgr` is left untouched.
  if (!convert(planes, steps, yuv_, rgb, rgb_steps, AV_PIX_FMT_GBRP16)) return false;
  cv::merge(planes_, bgr);
  return true;
}

bool ThreadedConversion::convert(const uint8_t* const from[4], const int from_step[4],
                                 AVPixelFormat from_format, uint8_t* const to[4],
                                 const int to_step[4], AVPixelFormat to_format) {
  const bool converted = borrow(*from_frame_, from, from_step, size_, from_format) &&
                         borrow(*to_frame_, to, to_step, size_, to_format) &&
                         sws_scale_frame(context_.get(), to_frame_.get(), from_frame_.get()) >= 0;
  // Done on failure too, so neither frame keeps pointing at the caller's planes after the call.
  av_frame_unref(from_frame_.get());
  av_frame_unref(to_frame_.get());
  return converted;
}

void ThreadedConversion::free_all() {
  // A null context_ is also what makes to_yuv() and to_bgr() refuse work after a failed open().
  context_.reset();
  from_frame_.reset();
  to_frame_.reset();
  planes_.clear();
}
