#include "io/mpeg1_writer.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "io/thread_budget.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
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

Mpeg1Writer::Mpeg1Writer(const std::string& path, const WriterSettings& settings)
    : size_(settings.size) {
  opened_ = open(path, settings);
  if (!opened_) free_all();
}

Mpeg1Writer::~Mpeg1Writer() { release(); }

bool Mpeg1Writer::open(const std::string& path, const WriterSettings& settings) {
  // 4:2:0 needs even sides; an odd last column or row is left out.
  coded_ = cv::Size(size_.width & ~1, size_.height & ~1);
  if (coded_.width <= 0 || coded_.height <= 0 || settings.fps <= 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (!codec) return false;
  if (avformat_alloc_output_context2(&format_, nullptr, "avi", path.c_str()) < 0) return false;
  stream_ = avformat_new_stream(format_, nullptr);
  codec_ = avcodec_alloc_context3(codec);
  if (!stream_ || !codec_) return false;

  const AVRational rate = stored_rate(codec, settings.fps);
  const double per_second =
      std::min(settings.fps * coded_.width * coded_.height, static_cast<double>(INT_MAX) / 2);
  const int64_t bit_rate = static_cast<int>(per_second + 0.5);
  codec_->bit_rate = std::min<int64_t>(bit_rate + bit_rate / 2, INT_MAX);
  codec_->width = coded_.width;
  codec_->height = coded_.height;
  codec_->time_base = av_inv_q(rate);
  codec_->framerate = rate;
  codec_->gop_size = 12;
  codec_->qmin = 3;
  codec_->mb_decision = FF_MB_DECISION_RD;
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  codec_->codec_tag = static_cast<unsigned>(settings.fourcc);
  // One slice per thread, at most one per macroblock row: the count follows
  // from the frame height alone, unless the thread budget allows fewer.
  codec_->thread_count = std::min(kEncoderThreads, (coded_.height + 15) / 16);
  if (codec_threads() > 0) codec_->thread_count = std::min(codec_->thread_count, codec_threads());
  codec_->thread_type = FF_THREAD_SLICE;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(codec_, codec, nullptr) < 0) return false;
  if (avcodec_parameters_from_context(stream_->codecpar, codec_) < 0) return false;
  stream_->time_base = codec_->time_base;
  stream_->avg_frame_rate = rate;

  picture_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!picture_ || !packet_) return false;
  picture_->format = codec_->pix_fmt;
  picture_->width = coded_.width;
  picture_->height = coded_.height;
  if (av_frame_get_buffer(picture_, 0) < 0) return false;
  convert_ =
      sws_getContext(coded_.width, coded_.height, AV_PIX_FMT_BGR24, coded_.width, coded_.height,
                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!convert_) return false;

  // Always a local file: a name such as "rtmp:..." or "pipe:..." must never
  // be taken for one of FFmpeg's protocols.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return false;
  const std::string target = "file:" + absolute.string();
  if (avio_open(&format_->pb, target.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  return avformat_write_header(format_, nullptr) >= 0;
}

void Mpeg1Writer::fail(int code) {
  if (!error_.empty()) return;
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  error_ = text;
}

void Mpeg1Writer::write(const cv::Mat& frame) {
  write_then(frame, -1, [] {});
}

void Mpeg1Writer::write_then(const cv::Mat& frame, double, const std::function<void()>& done) {
  if (!opened_ || failed() || frame.size() != size_ || frame.type() != CV_8UC3) return done();
  // The encoder may still hold the last picture: give this one fresh memory then.
  const int code = av_frame_make_writable(picture_);
  if (code >= 0) {
    const uint8_t* source[1] = {frame.data};
    const int source_step[1] = {static_cast<int>(frame.step[0])};
    sws_scale(convert_, source, source_step, 0, coded_.height, picture_->data, picture_->linesize);
  }
  done();  // from here on only the picture is read
  if (code < 0) return fail(code);
  picture_->pts = next_pts_++;
  encode(picture_);
}

bool Mpeg1Writer::encode(AVFrame* picture) {
  if (const int code = avcodec_send_frame(codec_, picture); code < 0) {
    fail(code);
    return false;
  }
  for (;;) {
    const int got = avcodec_receive_packet(codec_, packet_);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) {
      fail(got);
      return false;
    }
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    // Takes the packet's data and leaves it blank. A write the file's buffer
    // could not take (a full disk) shows here or in its error field.
    int code = av_interleaved_write_frame(format_, packet_);
    if (code >= 0 && format_->pb && format_->pb->error < 0) code = format_->pb->error;
    if (code < 0) {
      fail(code);
      return false;
    }
  }
}

void Mpeg1Writer::release() {
  if (opened_) {
    opened_ = false;
    if (!failed()) encode(nullptr);  // the frames the encoder still holds
    // The trailer makes the file playable, also after a failed frame.
    if (const int code = av_write_trailer(format_); code < 0) fail(code);
    if (!(format_->oformat->flags & AVFMT_NOFILE))
      if (const int code = avio_closep(&format_->pb); code < 0) fail(code);
  }
  free_all();
}

void Mpeg1Writer::free_all() {
  sws_freeContext(convert_);
  convert_ = nullptr;
  av_packet_free(&packet_);
  av_frame_free(&picture_);
  avcodec_free_context(&codec_);
  if (format_) {
    if (!(format_->oformat->flags & AVFMT_NOFILE)) avio_closep(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
  }
  stream_ = nullptr;
}
