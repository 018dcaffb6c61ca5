// The video file of an `-o FILE` run: the container follows the extension
// (.mp4, .mkv, .mov), the video is H.264 (libx264, the default for 8 bits),
// H.265 (libx265, the default for more) or FFV1, all encoded on FFmpeg's
// libraries directly (io/video_encoder.h). The writer composes the parts of
// the file, each of its own:
// - the container and what it is given (io/container_format.h), the
//   video's coding (io/video_coding.h) and the fate of the source's other
//   streams (io/stream_fate.h);
// - the frames' times (io/frame_timeline.h): every frame is written at its
//   own time stamp, so a variable frame rate is kept, on the source's own
//   time line when there is a source;
// - the source's audio and subtitle streams copied packet for packet,
//   unencoded, interleaved with the video (those the container cannot hold
//   are converted where that keeps them: io/copied_streams.h), and its
//   global tags (creation_time, title, ...) kept. No rotation is ever
//   written: the frames handed in are upright already;
// - the file's place (io/file_placement.h): frames go into a partial file
//   beside it (out.partial-PID.mp4), which replaces the file of that name
//   only once the run is complete and the file is closed and on disk, so a
//   kill or a crash never touches an earlier file. A run that failed or
//   ended early keeps what it wrote as out.failed.mp4, or out.failed-2.mp4
//   (-3, ...) where a file has that name (kept_as() names it;
//   io/salvage_file.h), with its index: room for it is kept ahead of the
//   data (io/index_room.h). A name that is no regular file (a device) is
//   written in place.
// Colour: the source's tags (primaries, transfer, matrix, range, chroma
// siting) are written, and frames go back to Y'CbCr with the matrix and
// range the source is decoded with (io/colour_description.h).
//
// Promises: is_opened() is false when the file cannot be created (no such
// folder, a container that cannot hold the codec, a size the encoder
// refuses, a source that cannot be read, an output that is the source
// itself), and error() says why; nothing is left of it then. A write or mux
// error later (a full disk) is sticky: failed() turns true (it is true
// after a failed open too), error() gives the reason, and every later frame
// is dropped. A frame of another size or type than the writer's is dropped.
// release() (or the destructor) flushes the encoder, copies the rest of the
// source's audio and subtitles and writes the trailer. Like OpenCV's FFmpeg
// back end, it turns FFmpeg's log down to errors.
#pragma once

#include <string>
#include <vector>

#include "io/container_format.h"
#include "io/copied_streams.h"
#include "io/ffmpeg_handles.h"
#include "io/file_placement.h"
#include "io/frame_timeline.h"
#include "io/frame_writer.h"
#include "io/hdr_metadata.h"
#include "io/video_coding.h"
#include "io/video_encoder.h"

struct AVCodec;
struct AVPacket;
struct AVStream;

struct ContainerOptions {
  // "h264", "h265" or "ffv1"; empty: h264, or h265 for a source of more
  // than 8 bits.
  std::string codec = "h264";
  int crf = 18;  // h264 and h265
  std::string preset = "medium";
  // The file the frames come from: its audio and subtitle streams and its
  // global tags are copied, and its video time line places the frames.
  // Empty for a camera run: then only video.
  std::string source;
  // Without a source: the ticks per second of the time stamps written; a
  // frame's time is rounded to the nearest tick.
  int ticks_per_second = 90000;
};

class ContainerWriter : public FrameWriter {
 public:
  // settings.size is the frames' size; settings.fps the nominal rate, which
  // also spaces the frames written without a time stamp.
  ContainerWriter(const std::string& path, const WriterSettings& settings,
                  const ContainerOptions& options = {});
  ~ContainerWriter() override;
  ContainerWriter(const ContainerWriter&) = delete;
  ContainerWriter& operator=(const ContainerWriter&) = delete;

  bool is_opened() const override { return opened_; }
  // One frame after the last, at the nominal rate.
  void write(const cv::Mat& frame) override;
  // timestamp_seconds counts from the source's first video frame (as
  // FrameSource::timestamp() gives it) or, for a camera, from any fixed
  // moment. A negative time, or one not after the last frame's, is taken as
  // not known: the frame follows the last at the nominal rate.
  void write_at(const cv::Mat& frame, double timestamp_seconds) override;
  // Also moves the file to its name (see above).
  void release() override;
  // The copied streams end where the last frame ends, and the file is kept
  // under the failed name.
  void release_unfinished() override;
  bool failed() const override { return failed_; }
  std::string error() const override { return error_; }

  // What of the source is not copied, one line each: the streams this
  // container cannot hold, not even converted ("stream 2 (subtitle,
  // dvd_subtitle)"), a second video, data and attachments, known once
  // opened; and a tail the source could not be read past, known once
  // released.
  std::vector<std::string> left_out() const;
  // The streams converted to be kept, one line each ("stream 1 (audio,
  // pcm_s16le) converted to alac"): LPCM as ALAC, other sound as AAC, text subtitles
  // as mov_text (see io/stream_converter.h).
  const std::vector<std::string>& converted() const { return copied_.converted(); }
  // The streams of `source` a file named `output` would leave out, as
  // left_out() says them, found before anything is written; every stream
  // but the video for a name of none of the three containers. Empty when
  // the source cannot be read.
  static std::vector<std::string> streams_left_out(const std::string& source,
                                                   const std::string& output);
  // What the output loses of a deeper source's depth or chroma, as the
  // line after the file's name ("writes the source's 12-bit 4:2:2 video as
  // 10-bit 4:2:2, the most h264 holds"); empty when it keeps both.
  const std::string& narrowed() const { return coding_.narrowed; }
  // An odd side the output's chroma cannot hold, as the line after the
  // file's name ("writes the frames' 641x481 as 640x480, as h264's 4:2:0
  // needs even sides"); empty when every pixel is kept.
  const std::string& cut() const { return coding_.cut; }
  // Once released: where the file is when it did not take the name asked
  // for (a failure, an early end); empty otherwise.
  const std::string& kept_as() const { return kept_as_; }
  // Once kept so: false when the file does not play, an MP4 or MOV whose
  // index could not be written (a full disk where no room could be kept
  // for it, see io/index_room.h).
  bool kept_playable() const { return kept_playable_; }

 private:
  bool open(const std::string& path, const WriterSettings& settings,
            const ContainerOptions& options);
  bool open_source(const std::string& source, const std::string& output);
  bool open_encoder(const AVCodec& encoder, const WriterSettings& settings,
                    const ContainerOptions& options);
  bool open_file();
  // The source's video stream; null without a source.
  const AVStream* source_video() const;
  // ticks: the exact time, in the stream's time base, before rounding.
  void write_ticks(const cv::Mat& frame, double ticks);
  // Copies the source's packets up to a video packet's decoding time.
  bool copy_source_before(const AVPacket& video);
  bool copy_source_until(long long limit);
  void finish(bool complete);
  // Moves the finished partial file to its name, or under the failed one.
  void place_file(bool complete);
  // Turns the writer's error state on; false, for `return fail(...)`.
  bool fail(const std::string& what, int av_error);
  bool fail(const EncoderFailure& failure) { return fail(failure.what, failure.code); }
  void free_all();

  bool opened_ = false;
  bool failed_ = false;
  std::string error_;
  FilePlacement placement_;  // the file written, and where it goes
  std::string kept_as_;
  bool kept_playable_ = true;
  bool created_ = false;  // the file written was made by this writer
  cv::Size size_;         // frames written must have this size
  VideoCoding coding_;
  FrameTimeline timeline_;
  HdrMetadata hdr_;  // of a source of more than 8 bits

  // Freed in the reverse order: the copied streams' converters, the file
  // written, then the source they read.
  InputContextPtr source_;
  int source_video_ = -1;
  VideoEncoder encoder_;
  CopiedStreams copied_{encoder_};
};
