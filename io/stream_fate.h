// What becomes of each stream of an -o run's source in the output, beside
// the frames' own video: sound and subtitles the container holds are copied
// as they are, those its muxer refuses are converted where a conversion
// keeps them (io/stream_converter.h, as io/muxer_trial.h finds), and the
// rest (a second video, data such as time codes, attachments) is left out,
// with a line that names it.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVFormatContext;
struct AVOutputFormat;

// Copied, converted into `convert_to`, or left out; `line` says it
// ("stream 2 (subtitle, subrip)", with " converted to mov_text" when
// converted) for all but a plain copy.
struct StreamFate {
  bool keep = false;
  AVCodecID convert_to = AV_CODEC_ID_NONE;
  std::string line;
};

// Stream `index` of `source`, whose video is stream `video`, in a file of
// the muxer `output` (null: a file that holds the video alone).
StreamFate fate_of(const AVFormatContext& source, unsigned index, int video,
                   const AVOutputFormat* output);

// The lines of the streams of the file `source` that a file named `output`
// leaves out, found before anything is written; every stream but the video
// for a name of none of the three containers. Empty when the source cannot
// be read.
std::vector<std::string> streams_left_out_of(const std::string& source, const std::string& output);
