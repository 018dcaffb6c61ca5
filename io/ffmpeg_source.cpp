#include "io/ffmpeg_source.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <opencv2/core.hpp>
#include <utility>

#include "io/colour_description.h"
#include "io/picture_depth.h"
#include "io/thread_budget.h"
#include "io/video_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// True for a message from reading or decoding input: a demuxer, a decoder,
// or the codec context stream probing parses with (it has no codec).
bool from_input(void* context) {
  const AVClass* avclass = context ? *static_cast<AVClass**>(context) : nullptr;
  if (!avclass) return false;
  if (std::strcmp(avclass->class_name, "AVCodecContext") == 0) {
    const AVCodec* codec = static_cast<AVCodecContext*>(context)->codec;
    return !codec || av_codec_is_decoder(codec);
  }
  const AVClassCategory category =
      avclass->get_category ? avclass->get_category(context) : avclass->category;
  return category == AV_CLASS_CATEGORY_INPUT || category == AV_CLASS_CATEGORY_DEMUXER ||
         category == AV_CLASS_CATEGORY_DECODER;
}

// FFmpeg's messages about input (a damaged stream gives one per broken
// macroblock) are dropped: the source says what matters in its notices.
// Everything else goes to FFmpeg's own printer, as before.
void log_without_input_noise(void* context, int level, const char* format, va_list arguments) {
  if (!from_input(context)) av_log_default_callback(context, level, format, arguments);
}

void quieten_ffmpeg() {
  static std::once_flag once;
  std::call_once(once, [] {
    // OpenCV's back end sets the same level when it starts.
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(log_without_input_noise);
  });
}

// The clockwise turn players give the stream's pictures: its display matrix,
// else its "rotate" tag, to the nearest quarter turn.
int stream_rotation(const AVStream* stream) {
  double clockwise = 0;
  const auto* matrix = reinterpret_cast<const int32_t*>(
      av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0);
  if (matrix) {
    const double counterclockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterclockwise)) return 0;
    clockwise = -counterclockwise;
  } else if (tag) {
    clockwise = std::atof(tag->value);
  }
  const long quarters = std::lround(clockwise / 90.0);
  return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

cv::Size turned(cv::Size size, int rotation) {
  return rotation == 90 || rotation == 270 ? cv::Size(size.height, size.width) : size;
}

double rate_of(const AVStream* stream) {
  if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
    return av_q2d(stream->avg_frame_rate);
  if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0)
    return av_q2d(stream->r_frame_rate);
  return 0;
}

// Where the video's time line starts, in AV_TIME_BASE units: the stream's
// own start, else the file's; 0 when neither is known.
int64_t start_of(const AVFormatContext* format, const AVStream* stream) {
  if (stream->start_time != AV_NOPTS_VALUE)
    return av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q);
  return format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
}

// The frames of a duration a container declares, at the rate, taken as
// where the time line ends, counted from 0, as Matroska's is (the file's,
// and its streams' DURATION tags): a trimmed file that starts at 5 s holds
// the frames from there on. Where a duration is a length, the count falls
// short of the frames, never past them.
long frames_until(int64_t end_us, int64_t start_us, double rate) {
  const double seconds =
      static_cast<double>(end_us - std::max<int64_t>(start_us, 0)) / AV_TIME_BASE;
  return seconds > 0 && rate > 0 ? std::lround(seconds * rate) : 0;
}

// The stream's own count; else, as OpenCV's capture does, its duration (or
// the file's, from the start of the video) times the frame rate; 0 when
// neither is known.
long count_of(const AVFormatContext* format, const AVStream* stream, double rate) {
  if (stream->nb_frames > 0) return static_cast<long>(stream->nb_frames);
  if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
    return rate > 0 ? std::lround(stream->duration * av_q2d(stream->time_base) * rate) : 0;
  if (format->duration > 0 && format->duration != AV_NOPTS_VALUE)
    return frames_until(format->duration, start_of(format, stream), rate);
  return 0;
}

}  // namespace

FfmpegFileSource::FfmpegFileSource(const std::string& path, bool own_colour)
    : own_colour_(own_colour) {
  quieten_ffmpeg();
  try {
    opened_ = open(path);
  } catch (const std::bad_alloc&) {
    // The first frame could not be decoded for want of memory.
    failure_ = {"out of memory", true};
    opened_ = false;
  } catch (const cv::Exception& e) {
    if (e.code != cv::Error::StsNoMem) throw;
    failure_ = {"out of memory", true};
    opened_ = false;
  }
  if (!opened_) free_all();
}

FfmpegFileSource::~FfmpegFileSource() { free_all(); }

bool FfmpegFileSource::open(const std::string& path) {
  const std::string url = "file:" + path;
  OptionDictionary options;
  options.set("protocol_whitelist", "file");
  int got = 0;
  format_ = open_input(url, &options, &got);
  if (!format_) return failed(got);
  const int probed = avformat_find_stream_info(format_.get(), nullptr);
  if (probed < 0) return failed(probed);
  const AVCodec* codec = nullptr;
  stream_ = choose_stream(&codec);
  if (stream_ < 0 || !codec) return false;
  const AVStream* stream = format_->streams[stream_];
  // The demuxer need not hand over packets of the other streams.
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;

  if (!open_decoder(codec, stream)) return false;
  packet_.reset(av_packet_alloc());
  decoded_.reset(av_frame_alloc());
  if (!packet_ || !decoded_) return failed(AVERROR(ENOMEM));

  time_base_ = av_q2d(stream->time_base);
  rotation_ = stream_rotation(stream);
  rate_ = rate_of(stream);
  count_ = count_of(format_.get(), stream, rate_);
  take_declared_count(stream);
  // A file that holds a video stream but no frame that decodes opens with
  // the size the stream declares, and gives no frame.
  first_pending_ = decode_next();
  if (!first_pending_ && mp4_from_a_pipe()) {
    failure_.why =
        "an MP4 or MOV whose index (moov) comes after its media cannot be read from a pipe: give "
        "the file itself, or one written with -movflags +faststart";
    return false;
  }
  size_ = first_pending_ ? turned({decoded_->width, decoded_->height}, rotation_)
                         : turned({stream->codecpar->width, stream->codecpar->height}, rotation_);
  return true;
}

// MP4 and MOV keep their index in one box: where it follows the media, the
// demuxer reads a pipe to its end to find it, and cannot go back to the
// media; from a file it seeks back.
bool FfmpegFileSource::mp4_from_a_pipe() const {
  const bool streamed = format_->pb && !(format_->pb->seekable & AVIO_SEEKABLE_NORMAL);
  return streamed && std::strstr(format_->iformat->name, "mov") != nullptr;
}

bool FfmpegFileSource::failed(int av_error) {
  if (av_error == AVERROR(ENOMEM) || av_error == AVERROR(EAGAIN))
    failure_ = {"out of memory", true};
  return false;
}

int FfmpegFileSource::choose_stream(const AVCodec** codec) {
  const int chosen = video_stream_of(format_.get());
  if (chosen >= 0) {
    *codec = avcodec_find_decoder(format_->streams[chosen]->codecpar->codec_id);
    return chosen;
  }
  // The cover picture of an audio file is a video stream of one still
  // picture, never the video.
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (format_->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
      failure_.why = "its only picture is a cover picture attached to its audio, not a video";
  return -1;
}

// On as many threads as the process's budget gives the decoders; where they
// cannot be started (few threads allowed, no address space for their
// stacks) the decoder is opened again on the calling thread alone.
bool FfmpegFileSource::open_decoder(const AVCodec* codec, const AVStream* stream) {
  for (const int threads : {codec_threads(), 1}) {
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_) return failed(AVERROR(ENOMEM));
    if (avcodec_parameters_to_context(codec_.get(), stream->codecpar) < 0) return false;
    codec_->thread_count = threads;
    codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    codec_->pkt_timebase = stream->time_base;
    const int opened = avcodec_open2(codec_.get(), codec, nullptr);
    if (opened >= 0) return true;
    if (threads == 1 || (opened != AVERROR(ENOMEM) && opened != AVERROR(EAGAIN)))
      return failed(opened);
  }
  return false;
}

// The header's count (AVI, MP4); else, for a container that keeps none
// (Matroska), its count tag, or the duration it declares in its header
// (the stream's own, else the file's) times the frame rate. A file cut
// short keeps its header, so its lost tail shows against either.
void FfmpegFileSource::take_declared_count(const AVStream* stream) {
  if (stream->nb_frames > 0) {
    declared_ = static_cast<long>(stream->nb_frames);
    return;
  }
  if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "NUMBER_OF_FRAMES", nullptr, 0))
    if (std::atol(tag->value) > 0) {
      declared_ = std::atol(tag->value);
      return;
    }
  if (rate_ <= 0) return;
  int64_t duration_us = 0;
  const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "DURATION", nullptr, 0);
  if (!tag || av_parse_time(&duration_us, tag->value, 1) < 0) duration_us = 0;
  // Only a duration the container declares: one estimated from the bit rate
  // or read off the last packets would follow the cut.
  if (duration_us <= 0 && format_->duration_estimation_method == AVFMT_DURATION_FROM_STREAM &&
      format_->duration != AV_NOPTS_VALUE)
    duration_us = format_->duration;
  if (duration_us <= 0) return;
  declared_ = frames_until(duration_us, start_of(format_.get(), stream), rate_);
  declared_by_duration_ = declared_ > 0;
  declared_end_ = av_rescale_q(duration_us, AV_TIME_BASE_Q, stream->time_base);
}

bool FfmpegFileSource::read(cv::Mat& frame) {
  if (!opened_) return false;
  if (first_pending_) {
    first_pending_ = false;
  } else if (!decode_next()) {
    return false;
  }
  convert(frame);
  ++frames_out_;
  timestamp_ = frame_time_ == AV_NOPTS_VALUE ? -1 : frame_time_ * time_base_;
  return true;
}

std::string FfmpegFileSource::take_notice() { return std::exchange(notice_, {}); }

bool FfmpegFileSource::decode_next() {
  if (ended_) return false;
  while (!ended_) {
    const int got = avcodec_receive_frame(codec_.get(), decoded_.get());
    // The decoder keeps back the frames of hidden packets; one that comes
    // out all the same is passed over.
    if (got >= 0 && (decoded_->flags & AV_FRAME_FLAG_DISCARD)) {
      av_frame_unref(decoded_.get());
      continue;
    }
    if (got >= 0 && !prepare_conversion()) {
      count_error();
      continue;
    }
    if (got >= 0) {
      account_for_frame();
      if (frame_time_ != AV_NOPTS_VALUE) last_time_ = std::max(last_time_, frame_time_);
      errors_in_a_row_ = 0;
      return true;
    }
    // Memory that runs out is no damage of the input: the run cannot go on.
    if (got == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (got == AVERROR_EOF) {
      ended_ = true;
    } else if (got == AVERROR(EAGAIN)) {
      if (!feed_decoder()) ended_ = true;
    } else {
      count_error();
    }
  }
  if (lost_ > 0) add_notice("before frame " + std::to_string(stretch_start_));
  // Drained: what was sent and never came out is lost.
  lost_ = static_cast<long>(pending_.size());
  pending_.clear();
  if (lost_ > 0) add_notice("before the end of the input");
  tell_unread();
  return false;
}

// Frames that never reached the decoder (a demuxer skips a damaged chunk, a
// file is cut short) show only against the count the file declares. A count
// from a duration is an estimate (another stream may last a little longer):
// the frames fall short only when their time line ends well before it. The
// header's count holds the frames the edit list hides.
void FfmpegFileSource::tell_unread() {
  const long unread = declared_ - frames_out_ - told_lost_ - (declared_by_duration_ ? 0 : hidden_);
  if (declared_ <= 0 || unread <= 0) return;
  if (declared_by_duration_ && last_time_ != INT64_MIN) {
    const double frame_ticks = 1.0 / (rate_ * time_base_);
    const double slack = std::max(2 * frame_ticks, 0.02 * declared_ * frame_ticks);
    if (static_cast<double>(last_time_) + frame_ticks + slack >= static_cast<double>(declared_end_))
      return;
  }
  fell_short_ = true;
  if (!notice_.empty()) notice_ += '\n';
  notice_ += std::to_string(unread) + " of the " + std::to_string(declared_) +
             " frames the input declares could not be read";
}

bool FfmpegFileSource::feed_decoder() {
  while (!draining_) {
    const int got = av_read_frame(format_.get(), packet_.get());
    if (got < 0) {
      // The end of the input, or a read error right at it (a cut-off
      // packet): what the decoder holds still comes out.
      if (got == AVERROR_EOF || (format_->pb && avio_feof(format_->pb))) {
        start_draining();
        return true;
      }
      count_error();
      continue;
    }
    if (packet_->stream_index != stream_) {
      av_packet_unref(packet_.get());
      continue;
    }
    const int64_t time = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
    // A packet the edit list hides (the frames before a cut that kept its
    // keyframe) is decoded for the frames after it but gives no frame of
    // its own: it is neither waited for nor lost.
    const bool hidden = (packet_->flags & AV_PKT_FLAG_DISCARD) != 0;
    if (hidden) ++hidden_;
    // An empty packet (AVI's dropped frame) gives no frame.
    if (time != AV_NOPTS_VALUE && packet_->size > 0 && !hidden) pending_.insert(time);
    const int sent = avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (sent < 0 && sent != AVERROR(EAGAIN)) count_error();
    return true;
  }
  return false;
}

void FfmpegFileSource::start_draining() {
  avcodec_send_packet(codec_.get(), nullptr);
  draining_ = true;
}

// Past the limit of errors in a row the rest of the input is given up: the
// decoder is drained of what it holds.
void FfmpegFileSource::count_error() {
  if (++errors_in_a_row_ < kMaxErrorsInARow) return;
  if (draining_)
    ended_ = true;
  else
    start_draining();
}

// Frames come out in presentation order, one for each packet sent, so the
// packets sent before this frame's time that have not come out never will:
// they were damaged (a decoder may drop one without an error). Right after
// damage a frame may still come out late; the stretch's notice waits for the
// first frame in order after it, so a late one is taken off the count.
void FfmpegFileSource::account_for_frame() {
  int64_t time = decoded_->pts;
  if (time == AV_NOPTS_VALUE && !pending_.empty()) {
    // Packets without a time (AVI) are placed by their decoding time; the
    // frame is the oldest of them.
    time = *pending_.begin();
  }
  if (time == AV_NOPTS_VALUE) time = decoded_->best_effort_timestamp;
  frame_time_ = time;
  if (time == AV_NOPTS_VALUE) return;

  const auto own = pending_.find(time);
  if (own == pending_.end()) {
    const auto counted = counted_lost_.find(time);
    if (counted != counted_lost_.end()) {
      counted_lost_.erase(counted);
      --lost_;
    }
    return;
  }
  pending_.erase(own);
  const auto end = pending_.lower_bound(time);
  const long missing = static_cast<long>(std::distance(pending_.begin(), end));
  if (missing == 0) {
    if (lost_ > 0) add_notice("before frame " + std::to_string(stretch_start_));
    return;
  }
  if (lost_ == 0) stretch_start_ = frames_out_ + 1;
  lost_ += missing;
  counted_lost_.insert(pending_.begin(), end);
  pending_.erase(pending_.begin(), end);
}

void FfmpegFileSource::add_notice(const std::string& where) {
  if (!notice_.empty()) notice_ += '\n';
  notice_ += "skipped " + std::to_string(lost_) +
             (lost_ == 1 ? " damaged frame " : " damaged frames ") + where;
  told_lost_ += lost_;
  lost_ = 0;
  counted_lost_.clear();
}

// Without own_colour, OpenCV's conversion: swscale to BGR24 at the same
// size, bicubic, at the size OpenCV converts at (see conversion_size). With
// it, or for a frame read by its tags, the frame's own size on slice
// threads, 16 bits per channel for a deeper frame. A frame that cannot be converted (no size, a
// format swscale lacks) counts as damaged.
bool FfmpegFileSource::prepare_conversion() {
  if (decoded_->width <= 0 || decoded_->height <= 0) return false;
  const auto decoded_format = static_cast<AVPixelFormat>(decoded_->format);
  // More than 8 bits stay: 16 bits per channel, for an -o output, which
  // takes the same formats as deep (io/picture_depth.h).
  deep_ = own_colour_ && is_deep_format(decoded_format);
  by_tags_ = !own_colour_ && reads_by_tags();
  const bool own = own_colour_ || by_tags_;
  at_ = own ? cv::Size(decoded_->width, decoded_->height) : conversion_size();
  errno = 0;
  SwsContext* conversion = nullptr;
  if (own) {
    // Planar and on slice threads (io/threaded_conversion.h): swscale's packed
    // 16-bit path on one thread would hold up the run. 8-bit frames are
    // rounded accurately and take every pixel's own chroma, interpolated:
    // the writer's way back then gives the source's own samples where the
    // picture did not move (the fast path's rounding loses levels).
    const int depth = deep_ ? CV_16U : CV_8U;
    const int flags = deep_ ? SWS_BICUBIC : SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
    if (!own_convert_.converts(at_, depth, decoded_format, false))
      own_convert_.open(at_, depth, decoded_format, false, flags, scaler_threads());
    conversion = own_convert_.context();
  } else {
    // The context given in is freed where it does not fit.
    convert_.reset(sws_getCachedContext(convert_.release(), at_.width, at_.height, decoded_format,
                                        at_.width, at_.height, AV_PIX_FMT_BGR24, SWS_BICUBIC,
                                        nullptr, nullptr, nullptr));
    conversion = convert_.get();
  }
  // No conversion because no memory is no damage of the frame.
  if (!conversion && errno == ENOMEM) throw std::bad_alloc();
  if (!conversion) return false;
  // OpenCV's conversion of a whole picture straight into the frame, in bands
  // on a few threads; any other goes in one call.
  if (!own && at_ == cv::Size(decoded_->width, decoded_->height) &&
      BandedConversion::converts_between(decoded_format, AV_PIX_FMT_BGR24) &&
      !banded_.opened_for(at_, decoded_format, AV_PIX_FMT_BGR24))
    banded_.open(at_, decoded_format, AV_PIX_FMT_BGR24, SWS_BICUBIC, conversion_bands());
  if (is_rgb_format(decoded_format)) return true;
  if (!own) return true;
  // swscale takes the range from the pixel format alone (yuvj420p): a frame
  // tagged full range in another format is read as full range too. Grey is
  // read as it is, whatever its range, as the writer writes it back.
  const bool full = decoded_->color_range == AVCOL_RANGE_JPEG ||
                    is_full_range_format(static_cast<AVPixelFormat>(decoded_->format)) ||
                    (own_colour_ && depth_of(decoded_format).grey);
  const bool assumed = !own_colour_ && !names_a_matrix(decoded_->colorspace);
  return set_yuv_colour(
      conversion, true,
      assumed ? SWS_CS_DEFAULT
              : swscale_matrix(decoded_->colorspace, decoded_->width, decoded_->height),
      full);
}

// The frames of a default run go into the PIM1 files, which players decode
// as BT.601 of limited range, as the AVI writer encodes them: a frame tagged
// with another matrix, or with full range in a format that does not say so
// itself, is read by its tags (rounded accurately: its frames are new
// anyway), so that those files show its colours. Any other is read as
// OpenCV reads it, with swscale's defaults, BT.601 (an untagged frame
// too, as MPEG-1 and MPEG-4 Part 2 files are played), byte for byte.
bool FfmpegFileSource::reads_by_tags() const {
  const AVColorSpace matrix = decoded_->colorspace;
  const bool full_by_tag = decoded_->color_range == AVCOL_RANGE_JPEG &&
                           !is_full_range_format(static_cast<AVPixelFormat>(decoded_->format));
  return full_by_tag ||
         (names_a_matrix(matrix) &&
          swscale_matrix(matrix, decoded_->width, decoded_->height) != SWS_CS_DEFAULT);
}

// OpenCV converts the decoder's coded size (H.264: whole macroblocks) and
// keeps the frame's part: swscale's vector code then works on whole blocks
// of pixels, where at the frame's own width (not a multiple of 8) it leaves
// the last columns wrong. The coded size is taken only when the frame's
// buffers hold it.
cv::Size FfmpegFileSource::conversion_size() const {
  const cv::Size own(decoded_->width, decoded_->height);
  const cv::Size coded(codec_->coded_width, codec_->coded_height);
  if (coded == own || coded.width < own.width || coded.height < own.height) return own;
  return buffers_hold(coded) ? coded : own;
}

bool FfmpegFileSource::buffers_hold(cv::Size size) const {
  const auto format = static_cast<AVPixelFormat>(decoded_->format);
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
  int line_bytes[4] = {0, 0, 0, 0};
  if (!description || av_image_fill_linesizes(line_bytes, format, size.width) < 0) return false;
  for (int plane = 0; plane < 4 && decoded_->data[plane]; ++plane) {
    const int step = decoded_->linesize[plane];
    if (step < line_bytes[plane]) return false;
    const int rows = plane == 1 || plane == 2
                         ? AV_CEIL_RSHIFT(size.height, description->log2_chroma_h)
                         : size.height;
    const uint8_t* first = decoded_->data[plane];
    const uint8_t* end = first + static_cast<ptrdiff_t>(rows - 1) * step + line_bytes[plane];
    bool inside = false;
    for (int i = 0; i < AV_NUM_DATA_POINTERS && decoded_->buf[i]; ++i) {
      const uint8_t* start = decoded_->buf[i]->data;
      inside = inside || (first >= start && end <= start + decoded_->buf[i]->size);
    }
    if (!inside) return false;
  }
  return true;
}

void FfmpegFileSource::convert(cv::Mat& frame) {
  const cv::Size own(decoded_->width, decoded_->height);
  cv::Mat upright;
  cv::Mat& target = rotation_ == 0 ? frame : upright;
  target.create(own, deep_ ? CV_16UC3 : CV_8UC3);
  // Straight into the frame where OpenCV's buffer would have had the same
  // size and row alignment; else through one of that shape, as OpenCV does.
  const bool direct = own_colour_ || by_tags_ || (at_ == own && (own.width * 3) % 32 == 0);
  if (!direct) scratch_.create(at_.height, (at_.width * 3 + 63) / 64 * 64, CV_8UC1);
  cv::Mat& into = direct ? target : scratch_;
  uint8_t* planes[4] = {into.data, nullptr, nullptr, nullptr};
  const int steps[4] = {static_cast<int>(into.step[0]), 0, 0, 0};
  const bool banded =
      direct &&
      banded_.opened_for(at_, static_cast<AVPixelFormat>(decoded_->format), AV_PIX_FMT_BGR24);
  if (own_colour_ || by_tags_)
    own_convert_.to_bgr(decoded_->data, decoded_->linesize, target);
  else if (banded)
    banded_.convert(decoded_->data, decoded_->linesize, planes, steps);
  else
    sws_scale(convert_.get(), decoded_->data, decoded_->linesize, 0, at_.height, planes, steps);
  if (!direct) cv::Mat(own, CV_8UC3, scratch_.data, scratch_.step[0]).copyTo(target);
  if (rotation_ == 90) cv::rotate(upright, frame, cv::ROTATE_90_CLOCKWISE);
  if (rotation_ == 180) cv::rotate(upright, frame, cv::ROTATE_180);
  if (rotation_ == 270) cv::rotate(upright, frame, cv::ROTATE_90_COUNTERCLOCKWISE);
}

void FfmpegFileSource::free_all() {
  convert_.reset();
  own_convert_.free_all();
  banded_.free_all();
  decoded_.reset();
  packet_.reset();
  codec_.reset();
  format_.reset();
}
