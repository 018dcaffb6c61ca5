/*
 * Collects HDR metadata from two places in turn and hands it on in two forms. read_hdr_metadata()
 * takes the stream's side data first, then decodes one frame to fill in what the stream did not
 * say. The result goes to the encoder as text through x265_params() and to the muxer as side data
 * through add_to(). Dynamic metadata is noted by name only, and neither form carries it. Failures
 * while reading are not reported: whatever was found until then is returned.
 */
#include "io/hdr_metadata.h"

#include <cstring>

#include "io/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Scales a fraction to a whole number of 1/units steps: 17/25 in units of 50000 gives 34000. A
// zero denominator, an unset value, gives 0 instead of a division by zero.
long long in_units(AVRational value, int units) {
  return value.den ? av_rescale(value.num, units, value.den) : 0;
}

void take_mastering(HdrMetadata& hdr, const AVMasteringDisplayMetadata& mastering) {
  // A structure with neither half filled in counts as absent, so has_mastering stays false and the
  // first frame may still supply the values.
  if (!mastering.has_primaries && !mastering.has_luminance) return;
  hdr.has_mastering = true;
  hdr.mastering = mastering;
}

void take_light_level(HdrMetadata& hdr, const AVContentLightMetadata& light) {
  hdr.has_light_level = true;
  hdr.light_level = light;
}

void read_stream_side_data(HdrMetadata& hdr, const AVStream& stream) {
  size_t size = 0;
  // The size is checked before the cast, so a block too short for the structure is ignored and
  // never read past its end.
  if (const uint8_t* data =
          av_stream_get_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
      data && size >= sizeof(AVMasteringDisplayMetadata))
    take_mastering(hdr, *reinterpret_cast<const AVMasteringDisplayMetadata*>(data));
  if (const uint8_t* data =
          av_stream_get_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
      data && size >= sizeof(AVContentLightMetadata))
    take_light_level(hdr, *reinterpret_cast<const AVContentLightMetadata*>(data));
  if (av_stream_get_side_data(&stream, AV_PKT_DATA_DOVI_CONF, nullptr))
    hdr.dynamic.push_back("Dolby Vision");
}

void read_frame_side_data(HdrMetadata& hdr, const AVFrame& frame) {
  // What the stream declared wins; the frame only fills the gaps.
  if (!hdr.has_mastering)
    if (const AVFrameSideData* data =
            av_frame_get_side_data(&frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA))
      take_mastering(hdr, *reinterpret_cast<const AVMasteringDisplayMetadata*>(data->data));
  if (!hdr.has_light_level)
    if (const AVFrameSideData* data =
            av_frame_get_side_data(&frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL))
      take_light_level(hdr, *reinterpret_cast<const AVContentLightMetadata*>(data->data));
  if (av_frame_get_side_data(&frame, AV_FRAME_DATA_DYNAMIC_HDR_PLUS))
    hdr.dynamic.push_back("HDR10+ dynamic metadata");
  // The list is empty only if nothing has been named yet, so a stream whose configuration record
  // was found is not listed twice.
  if (av_frame_get_side_data(&frame, AV_FRAME_DATA_DOVI_METADATA) && hdr.dynamic.empty())
    hdr.dynamic.push_back("Dolby Vision");
}

// Decodes up to the first frame of the stream and reads its side data.
void read_first_frame(HdrMetadata& hdr, AVFormatContext* format, int index) {
  const AVStream* stream = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  const CodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
  const PacketPtr packet(av_packet_alloc());
  const FramePtr frame(av_frame_alloc());
  if (!decoder || !packet || !frame ||
      avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0)
    return;
  bool got_frame = false;
  // The limit counts packets read, not frames decoded, so a stream that yields no picture cannot
  // make this read the whole file.
  for (int packets = 0; !got_frame && packets < 64; ++packets) {
    if (av_read_frame(format, packet.get()) < 0) {
      // At the end of the file, a null packet makes the decoder give out a frame it was still
      // holding back, as in a clip of very few frames.
      avcodec_send_packet(decoder.get(), nullptr);
      got_frame = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
      break;
    }
    if (packet->stream_index == index) avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    got_frame = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
  }
  if (got_frame) read_frame_side_data(hdr, *frame);
}

}  // namespace

HdrMetadata read_hdr_metadata(const std::string& path, int video_stream) {
  HdrMetadata hdr;
  // With the "file:" prefix, a name that contains a colon is not mistaken for a protocol.
  const InputContextPtr format = open_input("file:" + path);
  if (!format) return hdr;
  if (avformat_find_stream_info(format.get(), nullptr) >= 0 && video_stream >= 0 &&
      video_stream < static_cast<int>(format->nb_streams)) {
    read_stream_side_data(hdr, *format->streams[video_stream]);
    // Packets of the other streams are of no use here, and would use up the packet limit of
    // read_first_frame().
    for (unsigned i = 0; i < format->nb_streams; ++i)
      if (static_cast<int>(i) != video_stream) format->streams[i]->discard = AVDISCARD_ALL;
    read_first_frame(hdr, format.get(), video_stream);
  }
  return hdr;
}

std::string HdrMetadata::x265_params() const {
  std::string params;
  // The master-display text holds both colours and luminance, so with only one half known it is
  // left out altogether.
  if (has_mastering && mastering.has_primaries && mastering.has_luminance) {
    // x265 counts chromaticity in steps of 0.00002 and luminance in steps of 0.0001: a red x of
    // 0.68 becomes 34000, and a peak of 1000 becomes 10000000.
    const auto point = [](const AVRational xy[2]) {
      return "(" + std::to_string(in_units(xy[0], 50000)) + "," +
             std::to_string(in_units(xy[1], 50000)) + ")";
    };
    // x265 takes green, blue, red; FFmpeg holds red, green, blue.
    params = "master-display=G" + point(mastering.display_primaries[1]) + "B" +
             point(mastering.display_primaries[2]) + "R" + point(mastering.display_primaries[0]) +
             "WP" + point(mastering.white_point) + "L(" +
             std::to_string(in_units(mastering.max_luminance, 10000)) + "," +
             std::to_string(in_units(mastering.min_luminance, 10000)) + ")";
  }
  if (has_light_level) {
    if (!params.empty()) params += ":";
    params +=
        "max-cll=" + std::to_string(light_level.MaxCLL) + "," + std::to_string(light_level.MaxFALL);
  }
  return params;
}

bool HdrMetadata::add_to(AVStream& stream) const {
  if (has_mastering) {
    // The stream owns the new block and frees it, so the values are copied in. If the second block
    // cannot be had, the first stays attached.
    uint8_t* data = av_stream_new_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
                                            sizeof(AVMasteringDisplayMetadata));
    if (!data) return false;
    std::memcpy(data, &mastering, sizeof mastering);
  }
  if (has_light_level) {
    uint8_t* data = av_stream_new_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL,
                                            sizeof(AVContentLightMetadata));
    if (!data) return false;
    std::memcpy(data, &light_level, sizeof light_level);
  }
  return true;
}
