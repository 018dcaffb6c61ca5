/*
 * Decides for each source stream whether it is copied, converted or left out, and words the line
 * that reports it. fate_of() first asks whether the container and its muxer take the stream as it
 * is, then tries the conversions in order of preference. streams_left_out_of() opens the source
 * and gathers the lines of the streams that are not kept.
 */
#include "io/stream_fate.h"

#include <filesystem>

#include "io/container_format.h"
#include "io/ffmpeg_handles.h"
#include "io/muxer_trial.h"
#include "io/stream_converter.h"
#include "io/video_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

StreamFate fate_of(const AVFormatContext& source, unsigned index, int video,
                   const AVOutputFormat* output) {
  StreamFate fate;
  // The video itself goes back with keep false and an empty line, so nothing is reported for it.
  if (static_cast<int>(index) == video) return fate;
  const AVStream& stream = *source.streams[index];
  const AVCodecParameters& in = *stream.codecpar;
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
    // Only 1 is a yes; FFmpeg answers 0 for no and a negative number when it cannot tell.
    return avformat_query_codec(output, id, FF_COMPLIANCE_NORMAL) == 1;
  };
  fate.keep = true;
  if (holds(in.codec_id) && muxer_takes(*output, stream)) {
    fate.line.clear();
    return fate;
  }
  // The first target the muxer accepts wins, so ALAC is taken over AAC where both would do.
  for (const AVCodecID target : conversions_for(in, holds))
    if (muxer_takes_converted(*output, stream, target)) {
      fate.convert_to = target;
      break;
    }
  fate.keep = fate.convert_to != AV_CODEC_ID_NONE;
  if (fate.keep) fate.line += std::string(" converted to ") + avcodec_get_name(fate.convert_to);
  return fate;
}

std::vector<std::string> streams_left_out_of(const std::string& source, const std::string& output) {
  std::vector<std::string> lines;
  // The "file:" prefix keeps a colon in the name from being read as a protocol.
  const InputContextPtr input = open_input("file:" + std::filesystem::absolute(source).string());
  if (!input || avformat_find_stream_info(input.get(), nullptr) < 0) return lines;
  const char* muxer = muxer_for(output);
  const AVOutputFormat* format = muxer ? av_guess_format(muxer, nullptr, nullptr) : nullptr;
  const int video = video_stream_of(input.get());
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const StreamFate fate = fate_of(*input, i, video, format);
    if (!fate.keep && !fate.line.empty()) lines.push_back(fate.line);
  }
  return lines;
}
