// The video file of an `-o FILE` run: the container follows the extension
// (.mp4, .mkv, .mov), the video is H.264 (libx264, the default for 8 bits),
// H.265 (libx265, the default for more) or FFV1, all encoded on FFmpeg's
// libraries directly.
//
// Timing: every frame is written at its own time stamp, so a variable frame
// rate is kept. Given the source file, the frames are placed on the source's
// own time line (its video time base and start time; a time line that
// starts before 0 is moved, every stream alike, to start at 0, as MP4
// players hide what comes before 0), its audio and subtitle streams are
// copied packet for packet, unencoded, interleaved with the video (those the
// container cannot hold are converted where that keeps them), and its
// global tags (creation_time, title, ...) are kept. No rotation is ever
// written: the frames handed in are upright already.
//
// The file: frames go into a partial file beside it (out.partial-PID.mp4),
// which replaces the file of that name only once the run is complete and
// the file is closed and on disk, so a kill or a crash never touches an
// earlier file. A run that failed or ended early keeps what it wrote as
// out.failed.mp4, or out.failed-2.mp4 (-3, ...) where a file has that name
// (kept_as() names it; io/salvage_file.h), with its index: room for it is
// kept ahead of the data (io/index_room.h). A name that is no regular file
// (a device) is written in place.
// Colour: the source's tags (primaries, transfer, matrix, range, chroma
// siting) are written, and frames go back to Y'CbCr with the matrix and
// range the source is decoded with (io/colour_description.h).
//
// Promises: is_opened() is false when the file cannot be created (no such
// folder, a container that cannot hold the codec, a size the encoder
// refuses, a source that cannot be read, an output that is the source
// itself), and error() says why. A write or mux error later (a full disk)
// is sticky: failed() turns true (it is true after a failed open too),
// error() gives the reason, and every later frame is dropped. A frame of
// another size or type than the writer's is dropped. release() (or the
// destructor) flushes the encoder, copies the rest of the source's audio
// and subtitles and writes the trailer. Like OpenCV's FFmpeg back end, it
// turns FFmpeg's log down to errors.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "io/colour_description.h"
#include "io/ffmpeg_handles.h"
#include "io/file_placement.h"
#include "io/frame_writer.h"
#include "io/hdr_metadata.h"
#include "io/video_encoder.h"

struct AVCodec;
struct AVStream;
class StreamConverter;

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

// Why a file of this name cannot hold video of this codec (an extension
// other than .mp4, .mkv or .mov, a codec the container cannot hold, an
// encoder this FFmpeg lacks); empty when it can. Nothing is opened.
std::string container_problem(const std::string& path, const std::string& codec);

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
  const std::vector<std::string>& left_out() const { return left_out_; }
  // The streams converted to be kept, one line each ("stream 1 (audio,
  // pcm_s16le) converted to alac"): LPCM as ALAC, other sound as AAC, text subtitles
  // as mov_text (see io/stream_converter.h).
  const std::vector<std::string>& converted() const { return converted_; }
  // The streams of `source` a file named `output` would leave out, as
  // left_out() says them, found before anything is written; every stream
  // but the video for a name of none of the three containers. Empty when
  // the source cannot be read.
  static std::vector<std::string> streams_left_out(const std::string& source,
                                                   const std::string& output);
  // What the output loses of a deeper source's depth or chroma, as the
  // line after the file's name ("writes the source's 12-bit 4:2:2 video as
  // 10-bit 4:2:2, the most h264 holds"); empty when it keeps both.
  const std::string& narrowed() const { return narrowed_; }
  // An odd side the output's chroma cannot hold, as the line after the
  // file's name ("writes the frames' 641x481 as 640x480, as h264's 4:2:0
  // needs even sides"); empty when every pixel is kept.
  const std::string& cut() const { return cut_; }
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
  bool add_copied_streams();
  bool open_encoder(const AVCodec* encoder, const WriterSettings& settings,
                    const ContainerOptions& options);
  bool open_file();
  // The file written and the names it may end under.
  void choose_names(const std::string& path);
  void finish(bool complete);
  // Moves the finished partial file to its name, or under the failed one.
  void place_file(bool complete);
  // The first frame's time, in the stream's time base.
  double first_ticks() const;
  // Where the last frame written ends, in AV_TIME_BASE units.
  long long end_of_picture() const;
  // The output's colour tags: the source's (io/colour_description.h); for
  // RGB frames (FFV1) only its primaries and transfer.
  ColourDescription output_colour(bool rgb) const;
  // A source of more than 8 bits: its frames come in 16 bits per channel.
  bool deep_source() const;
  // The pixel format of the source's video stream.
  AVPixelFormat source_format() const;
  // How the source's frames are woven of fields; unknown for a camera.
  int source_field_order() const;  // AVFieldOrder
  // An 8-bit source of 4:2:2 or 4:4:4 chroma (io/picture_depth.h).
  bool fine_chroma_source() const;
  // A source of luma alone.
  bool grey_source() const;
  // For a deeper source, an 8-bit Y'CbCr one into FFV1, or one of finer
  // chroma than 4:2:0 written lossy:
  // its own pixel format where the encoder takes it, else the one nearest to
  // it (io/picture_depth.h); none otherwise.
  AVPixelFormat kept_format_for(const AVCodec* encoder, bool lossless) const;
  // ticks: the exact time, in the stream's time base, before rounding.
  void write_ticks(const cv::Mat& frame, double ticks);
  // A frame lasts until the next one (see durations_).
  void stamp_duration(AVPacket& packet);
  // Copies the source's packets up to a video packet's decoding time.
  bool copy_source_before(const AVPacket& video);
  // Copies the source's packets up to the time (in AV_TIME_BASE units;
  // INT64_MAX: all of them).
  bool copy_source_until(long long limit);
  // A converted stream's packet, in the converter's time base, to the file.
  bool write_converted(AVPacket& packet, const StreamConverter& converter, const AVStream& out);
  // The packets the converters still hold.
  bool finish_conversions();
  // Turns the writer's error state on; false, for `return fail(...)`.
  bool fail(const std::string& what, int av_error);
  // The same for the encoder's last failure.
  bool fail();
  void free_all();

  bool opened_ = false;
  bool failed_ = false;
  std::string error_;
  std::string name_;         // the output file, as errors name it
  FilePlacement placement_;  // the file written, and where it goes
  std::string kept_as_;
  bool kept_playable_ = true;
  bool created_ = false;     // the file written was made by this writer
  cv::Size size_;            // frames written must have this size
  long long start_pts_ = 0;  // the source's first video time stamp
  // Added to every time written, in AV_TIME_BASE units: a source whose
  // time line starts before 0 is moved to start at 0, as players cut what
  // an MP4 places before 0.
  long long shift_ = 0;
  double ticks_per_second_ = 1;
  double ticks_per_frame_ = 1;  // at the nominal rate
  long long last_pts_ = 0;
  double last_ticks_ = 0;
  bool any_frame_ = false;
  // A frame lasts until the next one: the duration of each frame handed to
  // the encoder whose next frame has come, by time stamp, until its packet
  // comes out; the last frame lasts as long as the one before it.
  std::map<long long, long long> durations_;
  long long last_duration_ = 0;

  VideoEncoder encoder_;

  InputContextPtr source_;
  int source_video_ = -1;
  std::vector<int> copied_to_;  // per source stream: the output stream, or -1
  PacketPtr source_packet_;
  bool source_pending_ = false;  // source_packet_ holds one not yet written
  bool source_done_ = false;
  std::vector<std::unique_ptr<StreamConverter>> converters_;  // per source stream, or null
  std::vector<std::string> left_out_;
  std::vector<std::string> converted_;
  std::string narrowed_;
  std::string cut_;
  HdrMetadata hdr_;  // of a source of more than 8 bits
};
