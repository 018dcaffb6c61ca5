// One stream of a source file re-encoded into a codec an output container
// holds, packet by packet: sound decoded and encoded anew (lossless sound
// of whole-number samples, LPCM, FLAC or TrueHD, into ALAC, which keeps
// every sample; anything else into AAC at a high rate), text
// subtitles (SubRip, ASS, WebVTT) turned into MP4's own mov_text with their
// times kept.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "io/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

struct AVStream;

// The codecs `in` may become in a container that cannot hold it as it is,
// the one that keeps most first, where `holds` says what the container
// takes; none where no conversion keeps it.
std::vector<AVCodecID> conversions_for(const AVCodecParameters& in,
                                       const std::function<bool(AVCodecID)>& holds);

class StreamConverter {
 public:
  StreamConverter() = default;
  StreamConverter(const StreamConverter&) = delete;
  StreamConverter& operator=(const StreamConverter&) = delete;

  // Decodes `in` and encodes `target` into `out`, whose parameters it sets.
  // global_header: the container wants the codec's header apart.
  bool open(const AVStream& in, AVStream& out, AVCodecID target, bool global_header);
  // A source packet, in the source stream's time base (null: the end, the
  // rest the encoder holds). Each packet made goes to `emit`, in
  // time_base().
  bool convert(AVPacket* packet, const std::function<bool(AVPacket&)>& emit);
  AVRational time_base() const { return encoder_->time_base; }
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& what, int code);
  bool convert_sound(const AVPacket* packet, const std::function<bool(AVPacket&)>& emit);
  bool convert_subtitle(AVPacket& packet, const std::function<bool(AVPacket&)>& emit);
  // Encodes whole frames from the FIFO (at the end also the last part).
  bool encode_sound(bool end, const std::function<bool(AVPacket&)>& emit);
  bool drain(const AVFrame* frame, const std::function<bool(AVPacket&)>& emit);
  // The resampler from the decoded sound to the encoder's: FFmpeg's error
  // code when it cannot be set up.
  int open_resampler();

  CodecContextPtr decoder_;
  CodecContextPtr encoder_;
  FramePtr decoded_;
  FramePtr chunk_;
  PacketPtr packet_;
  ResamplerPtr resample_;
  AudioFifoPtr fifo_;
  long long next_pts_ = AV_NOPTS_VALUE;  // of the FIFO's first sample, in time_base()
  std::string error_;
};
