/*
 * Counts by reading the whole file once, so the time taken grows with its size. A failure on the
 * way gives 0 or the count so far.
 */
#include "io/held_frames.h"

#include "io/ffmpeg_handles.h"
#include "io/video_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

long count_held_frames(const std::string& path) {
  OptionDictionary options;
  // Keeps an input that refers to other media from opening anything but files.
  options.set("protocol_whitelist", "file");
  const InputContextPtr format = open_input("file:" + path, &options);
  if (!format) return 0;
  long frames = 0;
  // Without a video stream no packet is allocated, which skips the loop.
  const int video =
      avformat_find_stream_info(format.get(), nullptr) < 0 ? -1 : video_stream_of(format.get());
  const PacketPtr packet(video >= 0 ? av_packet_alloc() : nullptr);
  while (packet && av_read_frame(format.get(), packet.get()) >= 0) {
    // An empty packet (AVI's dropped frame) holds no picture.
    if (packet->stream_index == video && packet->size > 0) ++frames;
    av_packet_unref(packet.get());
  }
  return frames;
}
