#include "io/mpeg1_writer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "io/thread_budget.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// The frame rate stored: the requested one as a fraction, moved to the
// nearest rate the codec supports (MPEG-1 has no 20 fps: 24000/1001). The
// frames keep their count; only their stored rate changes.
AVRational stored_rate(const AVCodec* codec, double fps) {
  int num = static_cast<int>(fps + 0.5), den = 1;
  while (std::abs(static_cast<double>(num) / den - fps) > 0.001 && den < 1000000) {
    den *= 10;
    num = static_cast<int>(fps * den + 0.5);
  }
  AVRational best = {num, den};
  if (!codec->supported_framerates) return best;
  const AVRational wanted = {num, den};
  AVRational best_error = {INT_MAX, 1};
  for (const AVRational* rate = codec->supported_framerates; rate->den != 0; ++rate) {
    AVRational error = av_sub_q(wanted, *rate);
    error.num = std::abs(error.num);
    if (av_cmp_q(error, best_error) < 0) {
      best_error = error;
      best = *rate;
    }
  }
  return best;
}

}  // namespace

Mpeg1Writer::Mpeg1Writer(const std::string& path, const WriterSettings& settings) {
  opened_ = open(path, settings);
  if (!opened_) encoder_.free_all();
}

Mpeg1Writer::~Mpeg1Writer() { release(); }

bool Mpeg1Writer::open(const std::string& path, const WriterSettings& settings) {
  if (settings.fps <= 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (!codec) return false;
  if (!encoder_.make_container("avi", path.c_str())) return false;
  const AVRational rate = stored_rate(codec, settings.fps);
  const auto setup = [&](AVCodecContext& context) {
    const double per_second =
        std::min(settings.fps * context.width * context.height, static_cast<double>(INT_MAX) / 2);
    const int64_t bit_rate = static_cast<int>(per_second + 0.5);
    context.bit_rate = std::min<int64_t>(bit_rate + bit_rate / 2, INT_MAX);
    context.time_base = av_inv_q(rate);
    context.framerate = rate;
    context.gop_size = 12;
    context.qmin = 3;
    context.mb_decision = FF_MB_DECISION_RD;
    context.pix_fmt = AV_PIX_FMT_YUV420P;
    context.codec_tag = static_cast<unsigned>(settings.fourcc);
    // One slice per thread, at most one per macroblock row: the count
    // follows from the frame height alone, unless the thread budget allows
    // fewer.
    context.thread_count = std::min(kEncoderThreads, (context.height + 15) / 16);
    if (codec_threads() > 0) context.thread_count = std::min(context.thread_count, codec_threads());
    context.thread_type = FF_THREAD_SLICE;
  };
  // 4:2:0 needs even sides; an odd last column or row is left out.
  return encoder_.open_video(codec, settings.size, true, setup, nullptr, "mpeg1video") &&
         encoder_.open_file(path, nullptr);
}

void Mpeg1Writer::fail() {
  if (error_.empty()) error_ = av_error_text(encoder_.failure().code);
}

void Mpeg1Writer::write(const cv::Mat& frame) {
  write_then(frame, -1, [] {});
}

void Mpeg1Writer::write_then(const cv::Mat& frame, double, const std::function<void()>& done) {
  if (!opened_ || failed() || !encoder_.takes(frame)) return done();
  const bool loaded = encoder_.load(frame);
  done();  // from here on only the picture is read
  if (!loaded || !encoder_.encode(next_pts_++)) fail();
}

void Mpeg1Writer::release() {
  if (opened_) {
    opened_ = false;
    if (!failed() && !encoder_.flush()) fail();  // the frames the encoder still holds
    // The trailer makes the file playable, also after a failed frame.
    if (!encoder_.close()) fail();
  }
  encoder_.free_all();
}
