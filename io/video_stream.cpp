/*
 * Walks the streams in index order and returns at the first default one among the decodable videos
 * that are not cover pictures.
 */
#include "io/video_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

bool is_moving_video(const AVStream* stream) {
  return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
         !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
         avcodec_find_decoder(stream->codecpar->codec_id);
}

}  // namespace

int video_stream_of(const AVFormatContext* format) {
  int first = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (!is_moving_video(stream)) continue;
    if (stream->disposition & AV_DISPOSITION_DEFAULT) return static_cast<int>(i);
    // Only a fallback: with video at 0 and a default one at 2, the loop goes on and returns 2.
    if (first < 0) first = static_cast<int>(i);
  }
  return first;
}
