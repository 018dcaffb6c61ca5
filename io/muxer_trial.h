// Whether an output container takes a stream: its muxer set up with the
// stream alone, in memory, nothing written. FFmpeg's list of the codecs a
// container holds names some its muxer then refuses (FLAC, Opus and TrueHD
// in MOV; FLAC and TrueHD in MP4, as experimental), so the muxer itself is
// asked before a run, as the file's header would.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVOutputFormat;
struct AVStream;

// The stream copied as it is.
bool muxer_takes(const AVOutputFormat& format, const AVStream& stream);
// The stream converted into `target` (io/stream_converter.h): the
// converter opens, and the muxer takes what it makes.
bool muxer_takes_converted(const AVOutputFormat& format, const AVStream& stream, AVCodecID target);
