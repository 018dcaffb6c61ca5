// The source's sound and subtitles in an -o file, interleaved with its
// video: each stream the container keeps (io/stream_fate.h) gets a stream of
// its own, and the source's packets are copied, unencoded, or converted
// (io/stream_converter.h), up to each video packet's time as it is muxed,
// so that the muxer's interleaving queue stays short. The source is read
// from its start, once, beside the frames' own reading of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/ffmpeg_handles.h"
#include "io/stream_converter.h"
#include "io/video_encoder.h"

class CopiedStreams {
 public:
  // Into the file `encoder` writes.
  explicit CopiedStreams(VideoEncoder& encoder) : encoder_(encoder) {}

  // The streams of `source`, whose video is stream `video`, added to the
  // output before its header is written; their times are moved by `shift`
  // (AV_TIME_BASE units), as the video's. False when one cannot be set up.
  bool add(AVFormatContext& source, int video, long long shift);
  // Copies the source's packets up to the time (in AV_TIME_BASE units, as
  // written; INT64_MAX: all of them).
  bool copy_until(long long limit);
  // The packets the converters still hold, once the source is copied.
  bool finish();
  // Nothing more is read or written.
  void close();

  // The first failure: its words and FFmpeg's code (the encoder's own for a
  // packet it could not write).
  const EncoderFailure& failure() const { return failure_; }
  // The streams left out, and a tail the source could not be read past,
  // one line each.
  const std::vector<std::string>& left_out() const { return left_out_; }
  // The streams converted to be kept, one line each.
  const std::vector<std::string>& converted() const { return converted_; }

 private:
  bool fail(const std::string& what, int code);
  // The encoder's failure to write a packet.
  bool fail_writing();
  // The next packet of a stream kept, into packet_; false at the end.
  bool read_next();
  // A converted stream's packet, in the converter's time base, to the file.
  bool write_converted(AVPacket& packet, const StreamConverter& converter, const AVStream& out);

  VideoEncoder& encoder_;
  AVFormatContext* source_ = nullptr;
  long long shift_ = 0;
  std::vector<int> copied_to_;  // per source stream: the output stream, or -1
  std::vector<std::unique_ptr<StreamConverter>> converters_;  // per source stream, or null
  PacketPtr packet_;
  bool pending_ = false;  // packet_ holds one not yet written
  bool done_ = false;
  EncoderFailure failure_;
  std::vector<std::string> left_out_;
  std::vector<std::string> converted_;
};
