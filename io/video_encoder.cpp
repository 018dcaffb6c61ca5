#include "io/video_encoder.h"

#include <cstring>
#include <filesystem>

#include "io/colour_description.h"
#include "io/thread_budget.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// What an MP4's or MOV's index may take: a part of its own (the track
// headers), and per packet more than it takes for one (a sample's size,
// time, time offset and 64-bit chunk offset; about four times what FFmpeg's
// files hold; an AVI's index takes 16 bytes a packet). A packet's framing in the data (H.264's
// lengths) takes less than kPacketFraming.
constexpr int64_t kIndexBase = 32 << 10;
// An AVI's index is a list of 16 bytes a packet after its own 8; the header
// it updates is in place.
constexpr int64_t kAviIndexBase = 1 << 10;
constexpr int64_t kIndexPerPacket = 48;
constexpr int64_t kPacketFraming = 64;

// The tags' bytes, which MP4 and MOV write into the index.
int64_t tag_bytes(const AVFormatContext& format) {
  int64_t bytes = 0;
  const auto add = [&bytes](const AVDictionary* tags) {
    const AVDictionaryEntry* tag = nullptr;
    while ((tag = av_dict_get(tags, "", tag, AV_DICT_IGNORE_SUFFIX)))
      bytes += 64 + std::strlen(tag->key) + std::strlen(tag->value);
  };
  add(format.metadata);
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    add(format.streams[i]->metadata);
    bytes += format.streams[i]->codecpar->extradata_size;
  }
  return bytes;
}

}  // namespace

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Returns false so that a step can record its reason and leave in one statement. A later failure
// overwrites an earlier one.
bool VideoEncoder::fail(const std::string& what, int code) {
  failure_ = {what, code};
  return false;
}

bool VideoEncoder::make_container(const char* muxer, const char* file_name) {
  int made = 0;
  format_ = make_output(nullptr, muxer, file_name, &made);
  if (!format_) return fail("cannot make the container", made);
  return true;
}

bool VideoEncoder::open_video(const AVCodec* codec, cv::Size size, bool even_sides,
                              const std::function<void(AVCodecContext&)>& setup,
                              OptionDictionary* codec_options, const std::string& codec_name) {
  size_ = size;
  coded_ = even_sides ? cv::Size(size.width & ~1, size.height & ~1) : size;
  if (coded_.width <= 0 || coded_.height <= 0)
    return fail(
        "cannot encode frames of " + std::to_string(size.width) + "x" + std::to_string(size.height),
        0);
  stream_ = avformat_new_stream(format_.get(), nullptr);
  codec_.reset(avcodec_alloc_context3(codec));
  if (!stream_ || !codec_) return fail("out of memory", AVERROR(ENOMEM));
  codec_->width = coded_.width;
  codec_->height = coded_.height;
  setup(*codec_);
  const bool interlaced = field_order_ > AV_FIELD_PROGRESSIVE;
  // A progressive source's stream stays untagged, as it always was. x264
  // codes the fields apart (MBAFF), the others only tag the stream.
  if (interlaced) {
    codec_->field_order = static_cast<AVFieldOrder>(field_order_);
    codec_->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
  }
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened =
      avcodec_open2(codec_.get(), codec, codec_options ? codec_options->address() : nullptr);
  if (opened < 0) return fail("cannot open the " + codec_name + " encoder", opened);
  if (avcodec_parameters_from_context(stream_->codecpar, codec_.get()) < 0)
    return fail("cannot set up the video stream", 0);
  stream_->time_base = codec_->time_base;
  stream_->avg_frame_rate = codec_->framerate;

  picture_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!picture_ || !packet_) return fail("out of memory", AVERROR(ENOMEM));
  picture_->format = codec_->pix_fmt;
  picture_->width = coded_.width;
  picture_->height = coded_.height;
  if (av_frame_get_buffer(picture_.get(), 0) < 0) return fail("out of memory", AVERROR(ENOMEM));
  // Which field is shown first.
  picture_->interlaced_frame = interlaced;
  picture_->top_field_first = field_order_ == AV_FIELD_TT || field_order_ == AV_FIELD_BT;
  // A source's own colour takes the general path with accurate rounding:
  // swscale's shortcut from BGR24 to 4:2:0 knows only its default
  // coefficients and limited range, and rounds every sample down by up to a
  // level.
  const bool own_colour = yuv_matrix_ >= 0;
  const int flags = own_colour ? SWS_BICUBIC | SWS_ACCURATE_RND : SWS_BICUBIC;
  // 16-bit frames, and 8-bit ones on the general path, convert on slice
  // threads (io/threaded_conversion.h): the encoder would wait for them on
  // one. swscale's slices would give the shortcut other bytes: it is cut
  // into bands of its own (io/banded_conversion.h), or, to other formats,
  // converted in one call.
  threaded_ = deep_input_ || own_colour;
  banded_ =
      !threaded_ && BandedConversion::converts_between(AV_PIX_FMT_BGR24, codec_->pix_fmt) &&
      banded_convert_.open(coded_, AV_PIX_FMT_BGR24, codec_->pix_fmt, flags, conversion_bands());
  if (threaded_)
    threaded_convert_.open(coded_, deep_input_ ? CV_16U : CV_8U, codec_->pix_fmt, true, flags,
                           scaler_threads());
  else if (!banded_)
    convert_.reset(sws_getContext(coded_.width, coded_.height, AV_PIX_FMT_BGR24, coded_.width,
                                  coded_.height, codec_->pix_fmt, flags, nullptr, nullptr,
                                  nullptr));
  SwsContext* conversion = threaded_ ? threaded_convert_.context() : convert_.get();
  if (!conversion && !banded_) return fail("cannot convert the frames", 0);
  if (own_colour && !::set_yuv_colour(conversion, false, yuv_matrix_, yuv_full_range_))
    return fail("cannot convert the frames", 0);
  return true;
}

bool VideoEncoder::open_file(const std::string& path, OptionDictionary* muxer_options) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return fail("cannot create the file", 0);
  const std::string target = "file:" + absolute.string();
  int got = avio_open(&format_->pb, target.c_str(), AVIO_FLAG_WRITE);
  if (got < 0) return fail("cannot create the file", got);
  got = avformat_write_header(format_.get(), muxer_options ? muxer_options->address() : nullptr);
  if (got < 0) return fail("cannot write the file's header", got);
  // An MP4 or MOV does not play without the index its trailer writes, nor
  // an AVI without its index and the header's counts, which its trailer
  // writes too (with frames cut short at the end); Matroska plays without
  // its cues, and is written up to the last byte the disk takes.
  const std::string muxer = format_->oformat->name;
  if (muxer == "mp4" || muxer == "mov" || muxer == "avi") room_.open(absolute.string());
  data_end_ = avio_tell(format_->pb);
  index_bytes_ = muxer == "avi" ? kAviIndexBase : kIndexBase + tag_bytes(*format_);
  return make_room(0);
}

bool VideoEncoder::make_room(int packet_size) {
  data_end_ += packet_size + kPacketFraming;
  index_bytes_ += kIndexPerPacket;
  const int refused = room_.make(data_end_ + index_bytes_);
  return refused == 0 || fail("cannot write", refused);
}

bool VideoEncoder::load(const cv::Mat& frame) {
  // The encoder may still hold the last picture: give this one fresh memory then.
  const int writable = av_frame_make_writable(picture_.get());
  if (writable < 0) return fail("out of memory", writable);
  return load_into(frame, *picture_) || fail("cannot convert the frames", 0);
}

OwnedPicture VideoEncoder::new_picture() const {
  OwnedPicture picture(av_frame_alloc());
  if (!picture) return nullptr;
  picture->format = picture_->format;
  picture->width = picture_->width;
  picture->height = picture_->height;
  picture->interlaced_frame = picture_->interlaced_frame;
  picture->top_field_first = picture_->top_field_first;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return nullptr;
  return picture;
}

bool VideoEncoder::load_into(const cv::Mat& frame, AVFrame& picture) {
  // An odd last column or row is left out.
  if (threaded_)
    return threaded_convert_.to_yuv(frame(cv::Rect(cv::Point(), coded_)), picture.data,
                                    picture.linesize);
  const uint8_t* source[4] = {frame.data, nullptr, nullptr, nullptr};
  const int source_step[4] = {static_cast<int>(frame.step[0]), 0, 0, 0};
  if (banded_)
    banded_convert_.convert(source, source_step, picture.data, picture.linesize);
  else
    sws_scale(convert_.get(), source, source_step, 0, coded_.height, picture.data,
              picture.linesize);
  return true;
}

bool VideoEncoder::encode_picture_at(AVFrame& picture, long long pts) {
  picture.pts = pts;
  return encode_picture(&picture);
}

bool VideoEncoder::encode(long long pts) {
  picture_->pts = pts;
  return encode_picture(picture_.get());
}

bool VideoEncoder::flush() { return encode_picture(nullptr); }

bool VideoEncoder::encode_picture(AVFrame* picture) {
  int got = avcodec_send_frame(codec_.get(), picture);
  if (got < 0) return fail("cannot encode", got);
  for (;;) {
    got = avcodec_receive_packet(codec_.get(), packet_.get());
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return fail("cannot encode", got);
    if (hooks_.stamp) hooks_.stamp(*packet_);
    av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    if (hooks_.before_mux && !hooks_.before_mux(*packet_)) {
      av_packet_unref(packet_.get());
      return false;
    }
    if (!write_packet(*packet_)) return false;
  }
}

bool VideoEncoder::write_packet(AVPacket& packet) {
  if (!make_room(packet.size)) {
    av_packet_unref(&packet);
    return false;
  }
  // A write the file's buffer could not take (a full disk) shows here or in
  // its error field.
  int got = av_interleaved_write_frame(format_.get(), &packet);
  if (got >= 0 && format_->pb && format_->pb->error < 0) got = format_->pb->error;
  if (got < 0) return fail("cannot write", got);
  return true;
}

bool VideoEncoder::close() {
  bool closed = true;
  if (const int got = av_write_trailer(format_.get()); got < 0)
    closed = fail("cannot finish the file", got);
  if (!(format_->oformat->flags & AVFMT_NOFILE))
    if (const int got = avio_closep(&format_->pb); got < 0 && closed)
      closed = fail("cannot finish the file", got);
  room_.close();
  free_all();
  return closed;
}

void VideoEncoder::free_all() {
  convert_.reset();
  threaded_convert_.free_all();
  banded_convert_.free_all();
  packet_.reset();
  picture_.reset();
  // The codec before the file it wrote into, and the index's room once the
  // file is closed.
  codec_.reset();
  stream_ = nullptr;
  format_.reset();
  room_.close();
}
