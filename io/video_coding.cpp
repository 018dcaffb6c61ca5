#include "io/video_coding.h"

#include <algorithm>

#include "io/ffmpeg_handles.h"
#include "io/hdr_metadata.h"
#include "io/picture_depth.h"
#include "io/thread_budget.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

namespace {

// FFV1's slices, which it encodes (and a player decodes) in parallel: one
// per core, up to 16, in a grid FFV1 takes (h columns by v rows, v <= h <
// 2v). Its own choice, 4 from 720x576 up, would leave the encoder the
// slowest step of a run on a machine of more cores. Frames up to 720x576
// keep its choice.
int ffv1_slices(cv::Size size) {
  if (static_cast<long>(size.width) * size.height <= 720L * 576) return 0;
  const int threads = codec_threads() > 0 ? codec_threads() : cv::getNumberOfCPUs();
  const int wanted = std::clamp(threads, 4, 16);
  for (int v = 2;; ++v)
    for (int h = v; h < 2 * v; ++h)
      if (h * v >= wanted) return h * v;
}

// x264's words for the field shown first of an interlaced picture; none for
// a progressive one.
std::string x264_fields(AVFieldOrder order) {
  if (order == AV_FIELD_TT || order == AV_FIELD_BT) return ":tff=1";
  if (order == AV_FIELD_BB || order == AV_FIELD_TB) return ":bff=1";
  return "";
}

// The source's own pixel format, or the one nearest to it, where the
// output keeps more than 4:2:0 (or bgr0 in FFV1) would: FFV1 keeps an 8-bit
// Y'CbCr picture in its own format, as the lossy codecs do one of finer
// chroma than 4:2:0; RGB and grey stay RGB and grey where the codec holds
// them (H.264's grey few players show: 4:2:0). None otherwise.
AVPixelFormat kept_format(AVPixelFormat source, const AVCodec& encoder, bool lossless) {
  const bool kept = is_deep_format(source) || is_rgb_format(source) || depth_of(source).grey ||
                    (is_yuv8_format(source) && lossless) || (has_fine_chroma(source) && !lossless);
  return kept ? nearest_format(encoder, source, encoder.id != AV_CODEC_ID_H264) : AV_PIX_FMT_NONE;
}

// The output's colour tags: the source's; a camera's frames, what swscale's
// BGR to Y'CbCr conversion makes; for RGB pictures only the primaries and
// transfer.
ColourDescription output_colour(const AVCodecParameters* source_video, bool rgb) {
  ColourDescription colour;
  if (source_video) {
    colour = output_colour_for(colour_of(*source_video),
                               static_cast<AVPixelFormat>(source_video->format));
  } else {
    colour.matrix = AVCOL_SPC_SMPTE170M;
    colour.range = AVCOL_RANGE_MPEG;
  }
  if (rgb) {
    colour.matrix = AVCOL_SPC_RGB;
    colour.range = AVCOL_RANGE_UNSPECIFIED;
    colour.chroma_location = AVCHROMA_LOC_UNSPECIFIED;
  }
  return colour;
}

bool is_subsampled(AVPixelFormat format) {
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format);
  return layout->nb_components > 1 && !(layout->flags & AV_PIX_FMT_FLAG_RGB) &&
         (layout->log2_chroma_w > 0 || layout->log2_chroma_h > 0);
}

}  // namespace

std::string default_codec(const AVCodecParameters* source_video) {
  const bool deep =
      source_video && is_deep_format(static_cast<AVPixelFormat>(source_video->format));
  return deep ? "h265" : "h264";
}

VideoCoding choose_video_coding(const AVCodecParameters* source_video, const AVCodec& encoder,
                                const std::string& codec, cv::Size size) {
  VideoCoding coding;
  coding.codec = codec;
  const bool lossless = codec == "ffv1";
  const auto source =
      source_video ? static_cast<AVPixelFormat>(source_video->format) : AV_PIX_FMT_NONE;
  const AVPixelFormat kept =
      source_video ? kept_format(source, encoder, lossless) : AV_PIX_FMT_NONE;
  // FFV1 writes bgr0 (on this machine's byte order, which it stores
  // losslessly) unless it keeps the source's own format; a deeper RGB source
  // may be kept as RGB (gbrp10le) by any codec that holds it.
  coding.pixel_format =
      kept != AV_PIX_FMT_NONE ? kept : (lossless ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P);
  coding.rgb = kept != AV_PIX_FMT_NONE ? is_rgb_format(kept) : lossless;
  coding.colour = output_colour(source_video, coding.rgb);
  if (source_video) {
    coding.narrowed =
        narrowed_line(source, kept != AV_PIX_FMT_NONE ? kept : AV_PIX_FMT_YUV420P, codec);
    coding.deep_input = is_deep_format(source);
    coding.field_order = source_video->field_order;
    // Back to Y'CbCr with the coefficients and range the source decoded
    // with; a grey source's luma as it is (its frames hold it in R, G and
    // B), with neutral chroma where the output has chroma: its range is the
    // tag's alone, never applied on the way.
    if (!coding.rgb) {
      coding.yuv_matrix = swscale_matrix(coding.colour.matrix, size.width, size.height);
      coding.yuv_full_range = coding.colour.full_range() || depth_of(source).grey;
    }
  }
  // x264 and x265 need even sides for subsampled chroma; 4:4:4, RGB, grey
  // and FFV1 keep every pixel.
  coding.even_sides = !lossless && is_subsampled(coding.pixel_format);
  const cv::Size whole(coding.even_sides ? size.width & ~1 : size.width,
                       coding.even_sides ? size.height & ~1 : size.height);
  if (whole != size) {
    const std::string words = depth_of(coding.pixel_format).words();
    coding.cut = "writes the frames' " + std::to_string(size.width) + "x" +
                 std::to_string(size.height) + " as " + std::to_string(whole.width) + "x" +
                 std::to_string(whole.height) + ", as " + codec + "'s " +
                 words.substr(words.find(' ') + 1) + " needs even sides";
  }
  return coding;
}

void set_up_encoder(AVCodecContext& context, const VideoCoding& coding, cv::Size size) {
  context.pix_fmt = coding.pixel_format;
  describe(context, coding.colour);
  // The encoder's own threads, as many as it finds cores for (or as the
  // thread budget allows).
  context.thread_count = codec_threads();
  if (coding.codec == "ffv1") {
    context.level = 3;  // FFV1 version 3: slices, encoded in parallel
    context.slices = ffv1_slices(size);
  }
}

void set_encoder_options(OptionDictionary& options, const VideoCoding& coding,
                         const std::string& preset, int crf, const HdrMetadata& hdr) {
  if (coding.codec == "ffv1") return;
  options.set("preset", preset);
  options.set("crf", std::to_string(crf));
  // Errors only: the encoder's statistics would flood the console.
  // An interlaced source's fields coded apart, the first shown first.
  if (coding.codec == "h264")
    options.set("x264-params",
                "log=0" + x264_fields(static_cast<AVFieldOrder>(coding.field_order)));
  if (coding.codec == "h265") {
    const std::string params = hdr.x265_params();
    options.set("x265-params", "log-level=error" + (params.empty() ? "" : ":" + params));
  }
}
