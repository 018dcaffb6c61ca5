#include "io/container_writer.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "io/muxer_trial.h"
#include "io/picture_depth.h"
#include "io/stream_converter.h"
#include "io/thread_budget.h"
#include "io/video_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace fs = std::filesystem;

namespace {

// The muxer of an output file's extension, in any letter case; null for any
// other extension.
const char* muxer_for(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".mp4") return "mp4";
  if (extension == ".mkv") return "matroska";
  if (extension == ".mov") return "mov";
  return nullptr;
}

const char* encoder_for(const std::string& codec) {
  if (codec == "h264") return "libx264";
  if (codec == "h265") return "libx265";
  if (codec == "ffv1") return "ffv1";
  return nullptr;
}

// Tags that describe the source file's own make-up (Matroska's in capitals);
// the muxer writes its own.
bool is_muxer_tag(const char* key) {
  for (const char* own : {"major_brand", "minor_version", "compatible_brands", "encoder"})
    if (strcasecmp(key, own) == 0) return true;
  return false;
}

// What becomes of a stream of the source in the output (the frames' own
// stream aside): copied, converted into `convert_to`, or left out; `line`
// says it ("stream 2 (subtitle, subrip)", with " converted to mov_text"
// when converted) for all but a plain copy.
struct StreamFate {
  bool keep = false;
  AVCodecID convert_to = AV_CODEC_ID_NONE;
  std::string line;
};

StreamFate fate_of(const AVFormatContext* source, unsigned index, int video,
                   const AVOutputFormat* output) {
  StreamFate fate;
  if (static_cast<int>(index) == video) return fate;
  const AVCodecParameters& in = *source->streams[index]->codecpar;
  const char* type = av_get_media_type_string(in.codec_type);
  // A stream no codec reads (a time code, a camera's sensor data) by its tag.
  char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
  const char* codec = in.codec_id == AV_CODEC_ID_NONE && in.codec_tag
                          ? av_fourcc_make_string(tag, in.codec_tag)
                          : avcodec_get_name(in.codec_id);
  fate.line =
      "stream " + std::to_string(index) + " (" + (type ? type : "unknown") + ", " + codec + ")";
  // Sound and subtitles; a second video, data (time codes, sensor
  // readings) and attachments are the source's own.
  if (!output || (in.codec_type != AVMEDIA_TYPE_AUDIO && in.codec_type != AVMEDIA_TYPE_SUBTITLE))
    return fate;
  const auto holds = [output](AVCodecID id) {
    return avformat_query_codec(output, id, FF_COMPLIANCE_NORMAL) == 1;
  };
  const AVStream& stream = *source->streams[index];
  fate.keep = true;
  if (holds(in.codec_id) && muxer_takes(*output, stream)) {
    fate.line.clear();
    return fate;
  }
  for (const AVCodecID target : conversions_for(in, holds))
    if (muxer_takes_converted(*output, stream, target)) {
      fate.convert_to = target;
      break;
    }
  fate.keep = fate.convert_to != AV_CODEC_ID_NONE;
  if (fate.keep) fate.line += std::string(" converted to ") + avcodec_get_name(fate.convert_to);
  return fate;
}

// The earliest start of the streams a file is made of, in AV_TIME_BASE
// units; 0 when none says.
long long earliest_start(const AVFormatContext* format) {
  long long earliest = LLONG_MAX;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->start_time == AV_NOPTS_VALUE) continue;
    earliest = std::min<long long>(
        earliest, av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q));
  }
  return earliest == LLONG_MAX ? 0 : earliest;
}

// FFV1's slices, which it encodes (and a player decodes) in parallel: one
// per core, up to 16, in a grid FFV1 takes (h columns by v rows, v <= h <
// 2v). Its own choice, 4 from 720x576 up, would leave the encoder the
// slowest step of a run on a machine of more cores. Frames up to 720x576
// keep its choice.
int ffv1_slices(cv::Size size) {
  if (static_cast<long>(size.width) * size.height <= 720L * 576) return 0;
  const int threads = codec_threads() > 0 ? codec_threads() : cv::getNumberOfCPUs();
  const int wanted = std::clamp(threads, 4, 16);
  for (int v = 2;; ++v)
    for (int h = v; h < 2 * v; ++h)
      if (h * v >= wanted) return h * v;
}

// x264's words for the field shown first of an interlaced picture; none for
// a progressive one.
std::string x264_fields(AVFieldOrder order) {
  if (order == AV_FIELD_TT || order == AV_FIELD_BT) return ":tff=1";
  if (order == AV_FIELD_BB || order == AV_FIELD_TB) return ":bff=1";
  return "";
}

}  // namespace

ContainerWriter::ContainerWriter(const std::string& path, const WriterSettings& settings,
                                 const ContainerOptions& options)
    : name_(path), size_(settings.size) {
  // Errors only, as OpenCV's FFmpeg back end has it: the encoder's banner and
  // statistics would only add noise to the console.
  if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  choose_names(path);
  opened_ = open(path, settings, options);
  if (!opened_) {
    free_all();
    // A header that could not be written leaves nothing worth keeping.
    std::error_code error;
    if (created_ && !placement_.in_place()) fs::remove(placement_.writing, error);
  }
}

ContainerWriter::~ContainerWriter() { release(); }

void ContainerWriter::choose_names(const std::string& path) {
  placement_ = FilePlacement::beside(path);
}

bool ContainerWriter::fail() { return fail(encoder_.failure().what, encoder_.failure().code); }

bool ContainerWriter::fail(const std::string& what, int av_error) {
  if (failed_) return false;  // the first reason is the one that counts
  failed_ = true;
  // The reason alone, as the runs' AVI files give it: the line that says it
  // names the file.
  error_ = what;
  if (av_error < 0) error_ += (error_.empty() ? "" : ": ") + av_error_text(av_error);
  return false;
}

std::string container_problem(const std::string& path, const std::string& codec) {
  const char* muxer = muxer_for(path);
  if (!muxer) return "the file name must end in .mp4, .mkv or .mov";
  const char* encoder_name = encoder_for(codec);
  if (!encoder_name) return "unknown codec \"" + codec + "\"";
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoder_name);
  if (!encoder) return std::string(encoder_name) + " is not available";
  const AVOutputFormat* format = av_guess_format(muxer, nullptr, nullptr);
  if (!format) return "cannot make the container";
  // MOV's muxer writes FFV1 under its own tag, though its answer to the
  // query leaves it out.
  const bool ffv1_in_mov = encoder->id == AV_CODEC_ID_FFV1 && std::strcmp(muxer, "mov") == 0;
  if (!ffv1_in_mov && avformat_query_codec(format, encoder->id, FF_COMPLIANCE_NORMAL) == 0)
    return "this container cannot hold " + codec;
  return {};
}

bool ContainerWriter::open(const std::string& path, const WriterSettings& settings,
                           const ContainerOptions& options) {
  if (!options.source.empty() && !open_source(options.source, path)) return false;
  // No codec asked for: H.264, or H.265 where the source has more than 8
  // bits, as it holds every depth and chroma up to 12 bits.
  ContainerOptions chosen = options;
  if (chosen.codec.empty()) chosen.codec = deep_source() ? "h265" : "h264";
  const std::string problem = container_problem(path, chosen.codec);
  if (!problem.empty()) return fail(problem, 0);
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoder_for(chosen.codec));
  if (!encoder_.make_container(muxer_for(path), nullptr)) return fail();
  if (!open_encoder(encoder, settings, chosen)) return false;
  if (source_ && !add_copied_streams()) return false;
  return open_file();
}

bool ContainerWriter::open_source(const std::string& source, const std::string& output) {
  std::error_code error;
  const fs::path absolute = fs::absolute(source, error);
  if (error || !fs::is_regular_file(absolute, error))
    return fail("cannot read the source " + source, 0);
  // Writing the output truncates it: it must not be the file being read.
  if (fs::equivalent(absolute, fs::absolute(output, error), error) ||
      fs::equivalent(absolute, placement_.final, error))
    return fail("the output is the source itself", 0);
  const std::string url = "file:" + absolute.string();
  int got = 0;
  source_ = open_input(url, nullptr, &got);
  if (source_) got = avformat_find_stream_info(source_.get(), nullptr);
  if (got < 0) return fail("cannot read the source " + source, got);
  source_packet_.reset(av_packet_alloc());
  if (!source_packet_) return fail("out of memory", AVERROR(ENOMEM));
  source_video_ = video_stream_of(source_.get());
  shift_ = std::max(0LL, -earliest_start(source_.get()));
  if (deep_source()) {
    hdr_ = read_hdr_metadata(absolute.string(), source_video_);
    for (const std::string& dynamic : hdr_.dynamic) left_out_.push_back(dynamic);
  }
  return true;
}

bool ContainerWriter::open_encoder(const AVCodec* encoder, const WriterSettings& settings,
                                   const ContainerOptions& options) {
  if (options.ticks_per_second <= 0) return fail("no time base", 0);
  const bool lossless = options.codec == "ffv1";

  // The time base of the stream: the source's own, so that its time stamps
  // are kept to the tick; else the caller's ticks.
  AVRational time_base = {1, options.ticks_per_second};
  if (source_video_ >= 0) {
    const AVStream* video = source_->streams[source_video_];
    time_base = video->time_base;
    if (video->start_time != AV_NOPTS_VALUE) start_pts_ = video->start_time;
  }
  // The nominal rate: a hint for the encoder's rate control, and the spacing
  // of frames written without a time.
  const double fps = settings.fps > 0 && std::isfinite(settings.fps) ? settings.fps : 25.0;
  const AVRational rate = av_d2q(fps, 1001000);
  ticks_per_second_ = av_q2d(av_inv_q(time_base));
  ticks_per_frame_ = ticks_per_second_ / fps;
  const AVPixelFormat deep_format = kept_format_for(encoder, lossless);
  // FFV1 writes bgr0 unless it keeps the source's own format; a deeper RGB
  // source may be kept as RGB (gbrp10le) by any codec that holds it.
  const bool rgb_output = deep_format != AV_PIX_FMT_NONE ? is_rgb_format(deep_format) : lossless;
  const ColourDescription colour = output_colour(rgb_output);
  if (source_video_ >= 0)
    narrowed_ = narrowed_line(source_format(),
                              deep_format != AV_PIX_FMT_NONE ? deep_format : AV_PIX_FMT_YUV420P,
                              options.codec);
  const auto setup = [&](AVCodecContext& codec) {
    codec.time_base = time_base;
    codec.framerate = rate;
    // bgr0 on this machine's byte order, which FFV1 stores losslessly.
    codec.pix_fmt = lossless ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P;
    if (deep_format != AV_PIX_FMT_NONE) codec.pix_fmt = deep_format;
    describe(codec, colour);
    // The encoder's own threads, as many as it finds cores for (or as the
    // thread budget allows).
    codec.thread_count = codec_threads();
    if (lossless) {
      codec.level = 3;  // FFV1 version 3: slices, encoded in parallel
      codec.slices = ffv1_slices(size_);
    }
  };
  // Back to Y'CbCr with the coefficients and range the source decoded with;
  // a grey source's luma as it is (its frames hold it in R, G and B), with
  // neutral chroma where the output has chroma: its range is the tag's
  // alone, never applied on the way.
  encoder_.set_deep_input(deep_source());
  const auto fields = static_cast<AVFieldOrder>(source_field_order());
  encoder_.set_field_order(fields);
  if (source_video_ >= 0 && !rgb_output)
    encoder_.set_yuv_colour(swscale_matrix(colour.matrix, size_.width, size_.height),
                            colour.full_range() || grey_source());
  OptionDictionary settings_dict;
  if (!lossless) {
    settings_dict.set("preset", options.preset);
    settings_dict.set("crf", std::to_string(options.crf));
    // Errors only: the encoder's statistics would flood the console.
    // An interlaced source's fields coded apart, the first shown first.
    if (options.codec == "h264") settings_dict.set("x264-params", "log=0" + x264_fields(fields));
    if (options.codec == "h265") {
      const std::string hdr = hdr_.x265_params();
      settings_dict.set("x265-params", "log-level=error" + (hdr.empty() ? "" : ":" + hdr));
    }
  }

  // Subsampled chroma (4:2:0, 4:2:2) needs even sides in x264 and x265: an
  // odd last column or row is left out, and one line says so. 4:4:4, RGB,
  // grey and FFV1 keep every pixel.
  const AVPixelFormat written = deep_format != AV_PIX_FMT_NONE
                                    ? deep_format
                                    : (lossless ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P);
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(written);
  const bool subsampled = layout->nb_components > 1 && !(layout->flags & AV_PIX_FMT_FLAG_RGB) &&
                          (layout->log2_chroma_w > 0 || layout->log2_chroma_h > 0);
  const bool even_sides = !lossless && subsampled;
  const bool opened =
      encoder_.open_video(encoder, size_, even_sides, setup, &settings_dict, options.codec);
  if (!opened) return fail();
  const cv::Size kept(even_sides ? size_.width & ~1 : size_.width,
                      even_sides ? size_.height & ~1 : size_.height);
  if (kept != size_)
    cut_ = "writes the frames' " + std::to_string(size_.width) + "x" +
           std::to_string(size_.height) + " as " + std::to_string(kept.width) + "x" +
           std::to_string(kept.height) + ", as " + options.codec + "'s " +
           depth_of(written).words().substr(depth_of(written).words().find(' ') + 1) +
           " needs even sides";
  if (!hdr_.add_to(*encoder_.stream())) return fail("out of memory", AVERROR(ENOMEM));
  // H.265 in MP4 and MOV as Apple's players want it (FFmpeg's own default,
  // hev1, they refuse).
  if (options.codec == "h265" && std::strcmp(encoder_.format()->oformat->name, "matroska") != 0)
    encoder_.stream()->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
  encoder_.set_packet_hooks(
      {[this](AVPacket& packet) { stamp_duration(packet); },
       [this](const AVPacket& packet) { return copy_source_before(packet); }});
  return true;
}

std::vector<std::string> ContainerWriter::streams_left_out(const std::string& source,
                                                           const std::string& output) {
  std::vector<std::string> lines;
  const InputContextPtr input = open_input("file:" + fs::absolute(source).string());
  if (!input || avformat_find_stream_info(input.get(), nullptr) < 0) return lines;
  const char* muxer = muxer_for(output);
  const AVOutputFormat* format = muxer ? av_guess_format(muxer, nullptr, nullptr) : nullptr;
  const int video = video_stream_of(input.get());
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const StreamFate fate = fate_of(input.get(), i, video, format);
    if (!fate.keep && !fate.line.empty()) lines.push_back(fate.line);
  }
  return lines;
}

bool ContainerWriter::deep_source() const {
  return source_video_ >= 0 && is_deep_format(source_format());
}

bool ContainerWriter::fine_chroma_source() const {
  return source_video_ >= 0 && has_fine_chroma(source_format());
}

AVPixelFormat ContainerWriter::kept_format_for(const AVCodec* encoder, bool lossless) const {
  // FFV1 keeps an 8-bit Y'CbCr picture in its own format, as the lossy
  // codecs do one of finer chroma than 4:2:0; RGB and grey stay RGB and
  // grey where the codec holds them (H.264's grey few players show: 4:2:0).
  if (source_video_ < 0) return AV_PIX_FMT_NONE;
  const bool yuv8 = is_yuv8_format(source_format());
  const bool rgb = is_rgb_format(source_format());
  if (deep_source() || rgb || grey_source() || (yuv8 && lossless) ||
      (fine_chroma_source() && !lossless))
    return nearest_format(*encoder, source_format(), encoder->id != AV_CODEC_ID_H264);
  return AV_PIX_FMT_NONE;
}

bool ContainerWriter::grey_source() const {
  return source_video_ >= 0 && depth_of(source_format()).grey;
}

int ContainerWriter::source_field_order() const {
  return source_video_ >= 0 ? source_->streams[source_video_]->codecpar->field_order
                            : AV_FIELD_UNKNOWN;
}

AVPixelFormat ContainerWriter::source_format() const {
  return static_cast<AVPixelFormat>(source_->streams[source_video_]->codecpar->format);
}

ColourDescription ContainerWriter::output_colour(bool rgb) const {
  ColourDescription colour;
  if (source_video_ >= 0) {
    const AVCodecParameters& video = *source_->streams[source_video_]->codecpar;
    colour = output_colour_for(colour_of(video), static_cast<AVPixelFormat>(video.format));
  } else {
    // A camera's frames: what swscale's BGR to YUV conversion makes.
    colour.matrix = AVCOL_SPC_SMPTE170M;
    colour.range = AVCOL_RANGE_MPEG;
  }
  if (rgb) {
    colour.matrix = AVCOL_SPC_RGB;
    colour.range = AVCOL_RANGE_UNSPECIFIED;
    colour.chroma_location = AVCHROMA_LOC_UNSPECIFIED;
  }
  return colour;
}

bool ContainerWriter::add_copied_streams() {
  AVFormatContext* format = encoder_.format();
  copied_to_.assign(source_->nb_streams, -1);
  converters_.resize(source_->nb_streams);
  for (unsigned i = 0; i < source_->nb_streams; ++i) {
    const AVStream* in = source_->streams[i];
    const StreamFate fate = fate_of(source_.get(), i, source_video_, format->oformat);
    if (!fate.keep) {
      if (!fate.line.empty()) left_out_.push_back(fate.line);
      continue;
    }
    AVStream* out = avformat_new_stream(format, nullptr);
    if (!out) return fail("out of memory", AVERROR(ENOMEM));
    if (fate.convert_to != AV_CODEC_ID_NONE) {
      converters_[i] = std::make_unique<StreamConverter>();
      if (!converters_[i]->open(*in, *out, fate.convert_to,
                                format->oformat->flags & AVFMT_GLOBALHEADER))
        return fail("cannot convert the source's " + fate.line + ": " + converters_[i]->error(), 0);
      converted_.push_back(fate.line);
    } else {
      if (avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
        return fail("cannot copy the source's stream " + std::to_string(i), 0);
      out->codecpar->codec_tag = 0;  // the output container's own tag
      out->time_base = in->time_base;
    }
    out->disposition = in->disposition;
    av_dict_copy(&out->metadata, in->metadata, 0);
    copied_to_[i] = out->index;
  }
  const AVDictionaryEntry* tag = nullptr;
  while ((tag = av_dict_get(source_->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
    if (!is_muxer_tag(tag->key)) av_dict_set(&format->metadata, tag->key, tag->value, 0);
  return true;
}

bool ContainerWriter::open_file() {
  OptionDictionary muxer_options;
  if (std::strcmp(encoder_.format()->oformat->name, "matroska") != 0) {
    // Every global tag as it is (make, model, location...), not only those
    // with an iTunes atom.
    muxer_options.set("movflags", "use_metadata_tags");
    // The video's clock for the edit lists too, which place the first frame
    // (in milliseconds by default): the track's ticks, at least 10000 a
    // second as the muxer would choose them.
    long long ticks = encoder_.stream()->time_base.den;
    while (ticks < 10000) ticks *= 2;
    const std::string clock = std::to_string(ticks);
    muxer_options.set("video_track_timescale", clock);
    muxer_options.set("movie_timescale", clock);
  }
  const bool opened = encoder_.open_file(placement_.writing, &muxer_options);
  created_ = encoder_.format()->pb != nullptr;
  return opened || fail();
}

double ContainerWriter::first_ticks() const {
  return start_pts_ + static_cast<double>(shift_) * ticks_per_second_ / AV_TIME_BASE;
}

void ContainerWriter::write(const cv::Mat& frame) {
  write_ticks(frame, any_frame_ ? last_ticks_ + ticks_per_frame_ : first_ticks());
}

void ContainerWriter::write_at(const cv::Mat& frame, double timestamp_seconds) {
  if (!(timestamp_seconds >= 0) || !std::isfinite(timestamp_seconds)) return write(frame);
  write_ticks(frame, first_ticks() + timestamp_seconds * ticks_per_second_);
}

void ContainerWriter::write_ticks(const cv::Mat& frame, double ticks) {
  if (!opened_ || failed_) return;
  // The file would be short of the frame without a word.
  if (!encoder_.takes(frame)) {
    fail("a frame of another size or depth than the file's", 0);
    return;
  }
  long long pts = std::llround(ticks);
  if (any_frame_ && pts <= last_pts_) {
    // A time that does not move on is taken as not known (a decoder hands
    // out its last frames without one).
    ticks = last_ticks_ + ticks_per_frame_;
    pts = std::max(std::llround(ticks), last_pts_ + 1);
  }
  if (!encoder_.load(frame)) {
    fail();
    return;
  }
  if (any_frame_) durations_[last_pts_] = last_duration_ = pts - last_pts_;
  last_pts_ = pts;
  last_ticks_ = ticks;
  any_frame_ = true;
  if (!encoder_.encode(pts)) fail();
}

void ContainerWriter::stamp_duration(AVPacket& packet) {
  const auto duration = durations_.find(packet.pts);
  if (duration != durations_.end()) {
    packet.duration = duration->second;
    durations_.erase(duration);
  } else {
    packet.duration = last_duration_ > 0 ? last_duration_ : std::llround(ticks_per_frame_);
  }
}

bool ContainerWriter::copy_source_before(const AVPacket& video) {
  // The source's audio and subtitles up to this packet go first, so the
  // muxer's interleaving queue stays short.
  return copy_source_until(av_rescale_q(video.dts, encoder_.stream()->time_base, AV_TIME_BASE_Q));
}

bool ContainerWriter::copy_source_until(long long limit) {
  if (!source_) return true;
  while (!source_done_) {
    if (!source_pending_) {
      const int got = av_read_frame(source_.get(), source_packet_.get());
      if (got == AVERROR_EOF) {
        source_done_ = true;
        break;
      }
      if (got < 0) {
        // The video, read from the same file, has most likely ended too:
        // what is written so far stays, without the rest of the sound.
        left_out_.push_back("sound and subtitles past a read error: " + av_error_text(got));
        source_done_ = true;
        break;
      }
      const int index = source_packet_->stream_index;
      if (index < 0 || index >= static_cast<int>(copied_to_.size()) || copied_to_[index] < 0) {
        av_packet_unref(source_packet_.get());
        continue;
      }
      source_pending_ = true;
    }
    const AVStream* in = source_->streams[source_packet_->stream_index];
    const int64_t time =
        source_packet_->dts != AV_NOPTS_VALUE ? source_packet_->dts : source_packet_->pts;
    if (time != AV_NOPTS_VALUE &&
        av_rescale_q(time, in->time_base, AV_TIME_BASE_Q) + shift_ > limit)
      return true;
    const int64_t offset = av_rescale_q(shift_, AV_TIME_BASE_Q, in->time_base);
    if (source_packet_->pts != AV_NOPTS_VALUE) source_packet_->pts += offset;
    if (source_packet_->dts != AV_NOPTS_VALUE) source_packet_->dts += offset;
    AVStream* out = encoder_.format()->streams[copied_to_[source_packet_->stream_index]];
    source_pending_ = false;
    if (StreamConverter* converter = converters_[source_packet_->stream_index].get()) {
      const bool converted = converter->convert(source_packet_.get(), [&](AVPacket& made) {
        return write_converted(made, *converter, *out);
      });
      av_packet_unref(source_packet_.get());
      if (!converted) return fail("cannot convert: " + converter->error(), 0);
      continue;
    }
    av_packet_rescale_ts(source_packet_.get(), in->time_base, out->time_base);
    source_packet_->stream_index = out->index;
    source_packet_->pos = -1;
    if (!encoder_.write_packet(*source_packet_)) return fail();
  }
  return true;
}

bool ContainerWriter::write_converted(AVPacket& packet, const StreamConverter& converter,
                                      const AVStream& out) {
  av_packet_rescale_ts(&packet, converter.time_base(), out.time_base);
  packet.stream_index = out.index;
  return encoder_.write_packet(packet) || fail();
}

bool ContainerWriter::finish_conversions() {
  for (size_t i = 0; i < converters_.size(); ++i) {
    StreamConverter* converter = converters_[i].get();
    if (!converter) continue;
    const AVStream& out = *encoder_.format()->streams[copied_to_[i]];
    if (!converter->convert(nullptr,
                            [&](AVPacket& made) { return write_converted(made, *converter, out); }))
      return fail("cannot convert: " + converter->error(), 0);
  }
  return true;
}

void ContainerWriter::release() { finish(true); }

void ContainerWriter::release_unfinished() { finish(false); }

void ContainerWriter::finish(bool complete) {
  if (opened_) {
    opened_ = false;
    if (!failed_) {
      if (!encoder_.flush())
        fail();
      else
        copy_source_until(complete ? LLONG_MAX : end_of_picture()) && finish_conversions();
    }
    // Even after an error: the trailer makes as much of the file playable as
    // there is.
    const bool matroska = std::strcmp(encoder_.format()->oformat->name, "matroska") == 0;
    if (!encoder_.close()) {
      fail();
      // Matroska plays without its cues; MP4 and MOV not without their index.
      kept_playable_ = matroska;
    }
    place_file(complete && !failed_);
  }
  free_all();
}

long long ContainerWriter::end_of_picture() const {
  if (!any_frame_) return shift_;
  const double end = last_pts_ + (last_duration_ > 0 ? last_duration_ : ticks_per_frame_);
  return std::llround(end / ticks_per_second_ * AV_TIME_BASE);
}

void ContainerWriter::place_file(bool complete) {
  PlaceFailure failure;
  kept_as_ = placement_.place(complete, &failure);
  if (failure == PlaceFailure::kNotOnDisk) fail("cannot write", AVERROR(errno));
  if (failure == PlaceFailure::kNotRenamed) fail("cannot replace the file", AVERROR(errno));
}

void ContainerWriter::free_all() {
  // The file written, the converters, then the source they read.
  encoder_.free_all();
  source_packet_.reset();
  converters_.clear();
  source_.reset();
}
