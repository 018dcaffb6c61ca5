// A video file read on FFmpeg's own libraries: its video stream
// (io/video_stream.h), decoded on several threads and converted to BGR as OpenCV's capture
// converts it (swscale, bicubic, BGR24), so ordinary files give the frames
// they always gave; a frame tagged with a matrix other than BT.601, or with
// full range, is read by its tags, so that the PIM1 files show its colours.
//
// What it promises beyond OpenCV's capture:
// - every frame comes out at its own size, so a size change in the stream
//   shows in the frames;
// - the stream's rotation (display matrix or "rotate" tag) is applied, so
//   frames are the picture players show, and frame_size() is the turned size;
// - damaged packets are skipped, up to kMaxErrorsInARow read or decode
//   errors in a row, and each stretch of lost frames leaves one notice
//   ("skipped 3 damaged frames before frame 15"); only the end of the input
//   (or too many errors in a row) ends the frames, and the decoder is
//   drained there, so a truncated file gives every frame it holds;
// - the frames an edit list hides (those before the start of a cut MP4) are
//   decoded but neither given nor told as lost;
// - nothing is printed: FFmpeg's own messages from demuxing and decoding are
//   dropped.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "io/banded_conversion.h"
#include "io/ffmpeg_handles.h"
#include "io/frame_source.h"
#include "io/threaded_conversion.h"

struct AVCodec;
struct AVStream;

class FfmpegFileSource : public FrameSource {
 public:
  // How many decode or read errors in a row are skipped before the input is
  // taken to have ended.
  static constexpr int kMaxErrorsInARow = 300;

  // Opens the file itself, never one of FFmpeg's protocols: the path is
  // read through "file:" as given (the caller makes it absolute). A pipe
  // is read as it comes, once: an MP4 whose index follows its media cannot
  // be read so, and open_failure() says why. The first
  // frame is decoded here, so frame_size() is the size it has.
  //
  // With own_colour, frames are decoded with the stream's own matrix and
  // range (io/colour_description.h), as an -o output encodes them back, with
  // accurate rounding and every pixel's chroma interpolated, so that the way
  // back gives the source's own samples; without it, as OpenCV's capture
  // decodes them. With own_colour a stream of more than 8 bits gives frames
  // of 16 bits per channel (CV_16UC3).
  explicit FfmpegFileSource(const std::string& path, bool own_colour = false);
  ~FfmpegFileSource() override;
  FfmpegFileSource(const FfmpegFileSource&) = delete;
  FfmpegFileSource& operator=(const FfmpegFileSource&) = delete;

  bool is_opened() const override { return opened_; }
  bool read(cv::Mat& frame) override;
  cv::Size frame_size() const override { return size_; }
  long frame_count() const override { return count_; }
  double frame_rate() const override { return rate_; }
  // The frame's presentation time, pts x time base, in seconds (packets
  // without one, as in AVI, are placed by their decoding time); the stream's
  // start time is not taken off. Negative when the stream gives no time.
  double timestamp() const override { return timestamp_; }
  std::string take_notice() override;
  bool fell_short() const override { return fell_short_; }
  SourceFailure open_failure() const override { return failure_; }

  // Clockwise turn, in degrees (0, 90, 180 or 270), applied to every frame.
  int rotation() const { return rotation_; }

 private:
  bool open(const std::string& path);
  // The video stream to read (io/video_stream.h).
  int choose_stream(const AVCodec** codec);
  bool open_decoder(const AVCodec* codec, const AVStream* stream);
  // An MP4 or MOV read from a pipe (in which one whose index follows its
  // media gives no frame).
  bool mp4_from_a_pipe() const;
  // False, with the reason kept where an FFmpeg error says more than that
  // the file is no video.
  bool failed(int av_error);
  // The frames the input declares, and whether it says so itself (the
  // header's count) rather than through its duration.
  void take_declared_count(const AVStream* stream);
  void tell_unread();
  // Decodes the next frame into decoded_; false at the end of the frames.
  bool decode_next();
  // One packet of the video stream to the decoder (nothing at the end of
  // the input: the decoder is drained); false when there is nothing left.
  bool feed_decoder();
  void start_draining();
  void count_error();
  void account_for_frame();
  void add_notice(const std::string& where);
  bool prepare_conversion();
  // A default run's frame is read with its own matrix and range (see the .cpp).
  bool reads_by_tags() const;
  cv::Size conversion_size() const;
  bool buffers_hold(cv::Size size) const;
  void convert(cv::Mat& frame);
  void free_all();

  InputContextPtr format_;
  CodecContextPtr codec_;  // decodes format_'s stream: goes first
  PacketPtr packet_;
  FramePtr decoded_;
  ScalerPtr convert_;               // as OpenCV converts
  BandedConversion banded_;         // the same in bands, straight into the frame
  ThreadedConversion own_convert_;  // with the stream's own colour
  cv::Size at_;                     // the size converted at
  cv::Mat scratch_;                 // BGR rows of that size, where the frame cannot take them
  int stream_ = -1;
  double time_base_ = 0;

  bool own_colour_ = false;
  bool deep_ = false;     // the frame has more than 8 bits: converted to 16 per channel
  bool by_tags_ = false;  // a default run's frame read by its tags (see reads_by_tags)
  bool opened_ = false;
  bool first_pending_ = false;  // decoded_ holds the first frame, not yet handed out
  bool draining_ = false;       // the end of the input has been sent to the decoder
  bool ended_ = false;
  cv::Size size_;
  long count_ = 0;
  double rate_ = 0;
  int rotation_ = 0;
  double timestamp_ = -1;

  long frames_out_ = 0;                  // frames handed out
  int errors_in_a_row_ = 0;              // read and decode errors since the last good frame
  std::multiset<int64_t> pending_;       // times of the packets sent that have not come out
  std::multiset<int64_t> counted_lost_;  // times counted in lost_
  long lost_ = 0;                        // frames lost in the stretch not yet told
  long told_lost_ = 0;                   // frames lost and told
  long hidden_ = 0;                      // packets the edit list hides (no frame shown)
  long declared_ = 0;                    // the frame count in the file's header
  bool declared_by_duration_ = false;    // declared_ is the container's duration x rate
  int64_t declared_end_ = 0;       // then: where its time line ends, in the stream's time base
  int64_t last_time_ = INT64_MIN;  // the latest frame's time, likewise
  bool fell_short_ = false;
  SourceFailure failure_;
  long stretch_start_ = 0;  // the frame the stretch came before
  int64_t frame_time_ = 0;  // of decoded_, in the stream's time base
  std::string notice_;
};
