/*
 * Turns FFmpeg's pixel format descriptors into PictureDepth values and compares formats through
 * them. The predicates sort formats by depth and kind, and video_format_of gets a file's format by
 * probing it. nearest_format scores an encoder's formats against the source's depth, and
 * narrowed_line puts the loss between the same two depths into words. No state is kept between
 * calls.
 */
#include "io/picture_depth.h"

#include <cstring>
#include <filesystem>
#include <tuple>

#include "io/ffmpeg_handles.h"
#include "io/video_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

std::string PictureDepth::words() const {
  std::string chroma = rgb ? "RGB" : "grey";
  if (!grey && !rgb) {
    // J:a:b, with J = 4 luma samples across.
    const int across = 4 >> chroma_shift_x;
    // 4:2:2 has shifts 1 and 0, so across is 2 and the text "4:2:2"; a vertical shift makes the
    // last number 0, as in 4:2:0.
    chroma = "4:" + std::to_string(across) + ":" + std::to_string(chroma_shift_y ? 0 : across);
  }
  return std::to_string(bits) + "-bit " + chroma;
}

PictureDepth depth_of(AVPixelFormat format) {
  PictureDepth depth;
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
  if (!description) return depth;
  depth.bits = description->comp[0].depth;
  // Fewer than three components means no chroma, so grey with alpha counts as grey too.
  depth.grey = description->nb_components < 3;
  const bool rgb = description->flags & AV_PIX_FMT_FLAG_RGB;
  depth.rgb = rgb && !depth.grey;
  // Grey takes the shifts of 4:2:0, so nearest_format counts finer chroma as surplus for it; RGB
  // takes 0, so 4:4:4 is its nearest Y'CbCr.
  depth.chroma_shift_x = depth.grey ? 1 : rgb ? 0 : description->log2_chroma_w;
  depth.chroma_shift_y = depth.grey ? 1 : rgb ? 0 : description->log2_chroma_h;
  return depth;
}

bool is_deep_format(AVPixelFormat format) {
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
  return description && description->comp[0].depth > 8;
}

bool is_rgb_format(AVPixelFormat format) {
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
  return description && (description->flags & AV_PIX_FMT_FLAG_RGB);
}

bool has_fine_chroma(AVPixelFormat format) {
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
  // RGB has to go first: its shifts of 0 would pass for fine chroma below.
  if (!description || (description->flags & AV_PIX_FMT_FLAG_RGB) || is_deep_format(format))
    return false;
  const PictureDepth depth = depth_of(format);
  return !depth.grey && (depth.chroma_shift_x < 1 || depth.chroma_shift_y < 1);
}

bool is_yuv8_format(AVPixelFormat format) {
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
  return description && !(description->flags & AV_PIX_FMT_FLAG_RGB) &&
         description->nb_components == 3 && description->comp[0].depth == 8;
}

AVPixelFormat video_format_of(const std::string& path) {
  std::error_code error;
  // The "file:" prefix keeps FFmpeg from taking a name with a colon in it for a protocol.
  const std::string url = "file:" + std::filesystem::absolute(path, error).string();
  const InputContextPtr input = error ? nullptr : open_input(url);
  if (!input) return AV_PIX_FMT_NONE;
  // The streams are probed first, since a container's header need not tell the pixel format.
  const int video =
      avformat_find_stream_info(input.get(), nullptr) >= 0 ? video_stream_of(input.get()) : -1;
  return video >= 0 ? static_cast<AVPixelFormat>(input->streams[video]->codecpar->format)
                    : AV_PIX_FMT_NONE;
}

namespace {

// Planar Y'CbCr in three planes, of limited or either range by its tags
// (not yuvj, whose range the format itself fixes).
bool writable_yuv(AVPixelFormat format) {
  // Comparing the planes of Cb and Cr rules out nv12, which interleaves them in one.
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
  return description && description->nb_components == 3 &&
         !(description->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_ALPHA)) &&
         description->comp[1].plane != description->comp[2].plane &&
         std::strncmp(description->name, "yuvj", 4) != 0;
}

// RGB without alpha (gbrp10le, bgr0), or grey of one component.
bool writable_rgb(AVPixelFormat format) {
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
  return description && (description->flags & AV_PIX_FMT_FLAG_RGB) &&
         !(description->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL)) &&
         description->nb_components == 3;
}

bool writable_grey(AVPixelFormat format) {
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
  return description && description->nb_components == 1 &&
         !(description->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_FLOAT));
}

// Chroma subsampling a format adds to the source's, in steps of 2.
int chroma_lost(const PictureDepth& format, const PictureDepth& source) {
  if (source.grey) return 0;
  // Each direction is clamped by itself, so a gain in one cannot hide a loss in the other. From
  // 4:4:4 to 4:2:0 the result is 2, from 4:2:2 to 4:2:0 it is 1.
  return std::max(0, format.chroma_shift_x - source.chroma_shift_x) +
         std::max(0, format.chroma_shift_y - source.chroma_shift_y);
}

}  // namespace

AVPixelFormat nearest_format(const AVCodec& encoder, AVPixelFormat source, bool keeps_grey) {
  if (!encoder.pix_fmts) return AV_PIX_FMT_NONE;
  const PictureDepth wanted = depth_of(source);
  // The frames carry no alpha: a source's own format with alpha is not kept.
  const AVPixFmtDescriptor* own = av_pix_fmt_desc_get(source);
  const bool alpha = own && (own->flags & AV_PIX_FMT_FLAG_ALPHA);
  AVPixelFormat best = AV_PIX_FMT_NONE;
  std::tuple<int, int, int, int> best_cost;
  for (const AVPixelFormat* format = encoder.pix_fmts; *format != AV_PIX_FMT_NONE; ++format) {
    // An exact match ends the search and skips the writable checks, so a yuvj source keeps its
    // format if the encoder lists it.
    if (*format == source && (keeps_grey || !wanted.grey) && !alpha) return source;
    const bool own_kind = (wanted.rgb && writable_rgb(*format)) ||
                          (wanted.grey && keeps_grey && writable_grey(*format));
    if (!own_kind && !writable_yuv(*format)) continue;
    // Tuples compare from the left, so one bit lost outweighs any loss of chroma. For a 12-bit
    // 4:2:2 source, 10-bit 4:2:0 costs (2, 0, 1, 0), 4:2:2 (2, 0, 0, 0) and 4:4:4 (2, 0, 0, 1):
    // 4:2:2 wins.
    const PictureDepth offered = depth_of(*format);
    // Bits lost, the kind lost, chroma lost, then what is carried beyond
    // the source's.
    const std::tuple<int, int, int, int> cost = {
        std::max(0, wanted.bits - offered.bits), own_kind || (!wanted.rgb && !wanted.grey) ? 0 : 1,
        chroma_lost(offered, wanted),
        std::max(0, offered.bits - wanted.bits) + chroma_lost(wanted, offered)};
    // best_cost starts as all zeros, which no cost can beat, so the first candidate is taken
    // unconditionally. On a tie the format listed earlier stays.
    if (best == AV_PIX_FMT_NONE || cost < best_cost) {
      best = *format;
      best_cost = cost;
    }
  }
  return best;
}

std::string narrowed_line(AVPixelFormat source, AVPixelFormat written, const std::string& codec) {
  const PictureDepth from = depth_of(source), to = depth_of(written);
  const std::string start = "writes the source's " + from.words() + " video as " + to.words();
  // A lost kind is named before lost depth; the bits lost with it still show in the two words()
  // texts.
  if (from.rgb && !to.rgb) return start + " Y'CbCr, as " + codec + " holds no RGB";
  if (from.grey && !to.grey)
    return start + ", its luma as it is and its chroma neutral, as " + codec + " holds no grey";
  if (to.bits >= from.bits && chroma_lost(to, from) == 0) return {};
  return start + ", the most " + codec + " holds";
}
