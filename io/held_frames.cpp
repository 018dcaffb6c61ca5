#include "io/held_frames.h"

#include "io/video_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

long count_held_frames(const std::string& path) {
  const std::string url = "file:" + path;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* format = nullptr;
  const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return 0;
  long frames = 0;
  const int video = avformat_find_stream_info(format, nullptr) < 0 ? -1 : video_stream_of(format);
  AVPacket* packet = video >= 0 ? av_packet_alloc() : nullptr;
  while (packet && av_read_frame(format, packet) >= 0) {
    // An empty packet (AVI's dropped frame) holds no picture.
    if (packet->stream_index == video && packet->size > 0) ++frames;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return frames;
}
