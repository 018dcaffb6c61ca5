/*
 * Encodes a run's frames into a video file and muxes the source's other streams in between.
 * Opening keeps a fixed order: the source, whose format can decide the codec, then the muxer, the
 * encoder, the copied streams and tags, and last the file. A frame gets its tick from the time
 * line and goes to the encoder, whose packet hooks stamp durations and pull in source packets. The
 * methods share opened_ and the sticky failed_; finish() flushes, closes and places the file, then
 * frees everything.
 */
#include "io/container_writer.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <filesystem>

#include "io/picture_depth.h"
#include "io/stream_fate.h"
#include "io/video_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace fs = std::filesystem;

ContainerWriter::ContainerWriter(const std::string& path, const WriterSettings& settings,
                                 const ContainerOptions& options)
    : placement_(FilePlacement::beside(path)), size_(settings.size) {
  // Errors only, as OpenCV's FFmpeg back end has it: the encoder's banner and
  // statistics would only add noise to the console.
  if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  opened_ = open(path, settings, options);
  if (!opened_) {
    free_all();
    // A header that could not be written leaves nothing worth keeping.
    if (created_) placement_.discard();
  }
}

ContainerWriter::~ContainerWriter() { release(); }

bool ContainerWriter::fail(const std::string& what, int av_error) {
  if (failed_) return false;  // the first reason is the one that counts
  failed_ = true;
  // The reason alone, as the runs' AVI files give it: the line that says it
  // names the file.
  error_ = what;
  if (av_error < 0) error_ += (error_.empty() ? "" : ": ") + av_error_text(av_error);
  return false;
}

std::vector<std::string> ContainerWriter::streams_left_out(const std::string& source,
                                                           const std::string& output) {
  return streams_left_out_of(source, output);
}

std::vector<std::string> ContainerWriter::left_out() const {
  std::vector<std::string> lines = hdr_.dynamic;
  lines.insert(lines.end(), copied_.left_out().begin(), copied_.left_out().end());
  return lines;
}

const AVStream* ContainerWriter::source_video() const {
  return source_video_ >= 0 ? source_->streams[source_video_] : nullptr;
}

bool ContainerWriter::open(const std::string& path, const WriterSettings& settings,
                           const ContainerOptions& options) {
  if (!options.source.empty() && !open_source(options.source, path)) return false;
  const std::string codec = options.codec.empty()
                                ? default_codec(source_video() ? source_video()->codecpar : nullptr)
                                : options.codec;
  // Has to pass before the two lookups below, as muxer_for() and encoder_for() give null for names
  // they do not know.
  const std::string problem = container_problem(path, codec);
  if (!problem.empty()) return fail(problem, 0);
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoder_for(codec));
  if (!encoder_.make_container(muxer_for(path), nullptr)) return fail(encoder_.failure());
  ContainerOptions chosen = options;
  // open_encoder() picks the coding and the codec tag by this name, so an empty choice has to be
  // resolved first.
  chosen.codec = codec;
  if (!open_encoder(*encoder, settings, chosen)) return false;
  if (source_) {
    // The copied streams are added between open_encoder(), which makes the video stream, and
    // open_file(), as the header fixes the set of streams.
    if (!copied_.add(*source_, source_video_, timeline_.shift())) return fail(copied_.failure());
    copy_global_tags(*source_, *encoder_.format());
  }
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
  int got = 0;
  // The file: prefix keeps FFmpeg from taking a colon in the name for a protocol. When opening
  // fails, got keeps its error and the probe is skipped, so the one check below serves both calls.
  source_ = open_input("file:" + absolute.string(), nullptr, &got);
  if (source_) got = avformat_find_stream_info(source_.get(), nullptr);
  if (got < 0) return fail("cannot read the source " + source, got);
  source_video_ = video_stream_of(source_.get());
  const AVStream* video = source_video();
  if (video && is_deep_format(static_cast<AVPixelFormat>(video->codecpar->format)))
    hdr_ = read_hdr_metadata(absolute.string(), source_video_);
  return true;
}

bool ContainerWriter::open_encoder(const AVCodec& encoder, const WriterSettings& settings,
                                   const ContainerOptions& options) {
  if (options.ticks_per_second <= 0) return fail("no time base", 0);
  const AVStream* video = source_video();
  // A source whose earliest start is below zero is moved up by that much: -21333 gives a shift of
  // 21333, while 500 gives 0. The copied streams are later added with the time line's shift, so
  // sound and picture stay in step.
  timeline_ = FrameTimeline(video, options.ticks_per_second,
                            source_ ? std::max(0LL, -earliest_start(*source_)) : 0, settings.fps);
  coding_ = choose_video_coding(video ? video->codecpar : nullptr, encoder, options.codec, size_);
  const auto setup = [&](AVCodecContext& codec) {
    codec.time_base = timeline_.time_base();
    // A hint for the encoder's rate control.
    codec.framerate = timeline_.frame_rate();
    set_up_encoder(codec, coding_, size_);
  };
  encoder_.set_deep_input(coding_.deep_input);
  encoder_.set_field_order(coding_.field_order);
  encoder_.set_yuv_colour(coding_.yuv_matrix, coding_.yuv_full_range);
  OptionDictionary encoder_options;
  set_encoder_options(encoder_options, coding_, options.preset, options.crf, hdr_);
  if (!encoder_.open_video(&encoder, size_, coding_.even_sides, setup, &encoder_options,
                           options.codec))
    return fail(encoder_.failure());
  if (!hdr_.add_to(*encoder_.stream())) return fail("out of memory", AVERROR(ENOMEM));
  tag_video_codec(*encoder_.format(), *encoder_.stream(), options.codec);
  // Both hooks hold this, so the writer must stay where it was built. The second does the
  // interleaving: it copies the sound and subtitles due by a video packet's decoding time.
  encoder_.set_packet_hooks(
      {[this](AVPacket& packet) { timeline_.stamp_duration(packet); },
       [this](const AVPacket& packet) { return copy_source_before(packet); }});
  return true;
}

bool ContainerWriter::open_file() {
  OptionDictionary muxer_options;
  set_muxer_options(muxer_options, *encoder_.format(), *encoder_.stream());
  const bool opened = encoder_.open_file(placement_.writing, &muxer_options);
  // Read even when opening failed: if the file was created but its header was refused, pb is set,
  // and the constructor then discards the file.
  created_ = encoder_.format()->pb != nullptr;
  return opened || fail(encoder_.failure());
}

void ContainerWriter::write(const cv::Mat& frame) { write_ticks(frame, timeline_.next_ticks()); }

void ContainerWriter::write_at(const cv::Mat& frame, double timestamp_seconds) {
  // Written as a negation so that NaN fails it too: -1, NaN and infinity all take the nominal
  // spacing, while 0 is a valid time.
  if (!(timestamp_seconds >= 0) || !std::isfinite(timestamp_seconds)) return write(frame);
  write_ticks(frame, timeline_.ticks_at(timestamp_seconds));
}

void ContainerWriter::write_ticks(const cv::Mat& frame, double ticks) {
  if (!opened_ || failed_) return;
  // The file would be short of the frame without a word.
  if (!encoder_.takes(frame)) {
    fail("a frame of another size or depth than the file's", 0);
    return;
  }
  const FrameTime time = timeline_.place(ticks);
  if (!encoder_.load(frame)) {
    fail(encoder_.failure());
    return;
  }
  timeline_.take(time);
  if (!encoder_.encode(time.pts)) fail(encoder_.failure());
}

bool ContainerWriter::copy_source_before(const AVPacket& video) {
  // Stream ticks become microseconds, the unit copy_until() compares in: with a time base of
  // 1/90000, 180000 becomes 2000000.
  return copy_source_until(av_rescale_q(video.dts, encoder_.stream()->time_base, AV_TIME_BASE_Q));
}

bool ContainerWriter::copy_source_until(long long limit) {
  return copied_.copy_until(limit) || fail(copied_.failure());
}

void ContainerWriter::release() { finish(true); }

void ContainerWriter::release_unfinished() { finish(false); }

void ContainerWriter::finish(bool complete) {
  if (opened_) {
    // Cleared first, so that a later release or the destructor only frees and does not place the
    // file again.
    opened_ = false;
    if (!failed_) {
      // The encoder's delayed packets come out first, then the source's tail. No time exceeds
      // LLONG_MAX, so a complete run copies to the source's end, while an early end stops where
      // the picture does. The converters are drained last, and not at all when copying failed, as
      // that reason is already recorded.
      if (!encoder_.flush())
        fail(encoder_.failure());
      else if (copy_source_until(complete ? LLONG_MAX : timeline_.end_of_picture()) &&
               !copied_.finish())
        fail(copied_.failure());
    }
    // Even after an error: the trailer makes as much of the file playable as
    // there is.
    const bool matroska = is_matroska(*encoder_.format());
    if (!encoder_.close()) {
      fail(encoder_.failure());
      // Matroska plays without its cues; MP4 and MOV not without their index.
      kept_playable_ = matroska;
    }
    // failed_ is read only now, so an error in the flush, the copying or the close also sends the
    // file to the failed name.
    place_file(complete && !failed_);
  }
  free_all();
}

void ContainerWriter::place_file(bool complete) {
  PlaceFailure failure;
  kept_as_ = placement_.place(complete, &failure);
  if (failure == PlaceFailure::kNotOnDisk) fail("cannot write", AVERROR(errno));
  if (failure == PlaceFailure::kNotRenamed) fail("cannot replace the file", AVERROR(errno));
}

void ContainerWriter::free_all() {
  encoder_.free_all();
  copied_.close();
  // copied_ holds a bare pointer to this context and drops it in close(), so the source goes after
  // it.
  source_.reset();
  source_video_ = -1;
}
