/*
 * Carries a stream's colour tags from its parameters to an encoder, and sets swscale's
 * coefficients and range to match. colour_of() reads the tags, output_colour_for() adapts them
 * where the source is RGB, and describe() writes them to the encoder's context. On the conversion
 * side, swscale_matrix() turns a matrix tag into the number that set_yuv_colour() takes. Both
 * setters go through change_yuv_side(), which alters one side of a context and hands the other
 * settings back as they were.
 */
#include "io/colour_description.h"

#include <algorithm>

#include "io/picture_depth.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

bool is_full_range_format(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return false;
  }
}

ColourDescription colour_of(const AVCodecParameters& stream) {
  ColourDescription colour;
  colour.primaries = stream.color_primaries;
  colour.transfer = stream.color_trc;
  colour.matrix = stream.color_space;
  colour.range = stream.color_range;
  colour.chroma_location = stream.chroma_location;
  // The pixel format outweighs the tag: yuvj420p tagged as limited range, or not at all, still
  // counts as full range.
  if (is_full_range_format(static_cast<AVPixelFormat>(stream.format)))
    colour.range = AVCOL_RANGE_JPEG;
  return colour;
}

ColourDescription output_colour_for(const ColourDescription& source, AVPixelFormat source_format) {
  ColourDescription output = source;
  // Either sign is enough, the pixel format or the tag. Primaries and transfer stay the source's,
  // since the change to Y'CbCr does not touch them.
  if (is_rgb_format(source_format) || source.matrix == AVCOL_SPC_RGB) {
    // swscale's default coefficients and range, on their own tags.
    output.matrix = AVCOL_SPC_SMPTE170M;
    output.range = AVCOL_RANGE_MPEG;
    output.chroma_location = AVCHROMA_LOC_UNSPECIFIED;
  }
  return output;
}

// Belongs before the encoder is opened, as encoders such as libx264 read these fields at that
// point.
void describe(AVCodecContext& codec, const ColourDescription& colour) {
  codec.color_primaries = colour.primaries;
  codec.color_trc = colour.transfer;
  codec.colorspace = colour.matrix;
  codec.color_range = colour.range;
  codec.chroma_sample_location = colour.chroma_location;
}

bool names_a_matrix(AVColorSpace matrix) {
  // The upper bound turns away numbers beyond the matrices this FFmpeg knows.
  return matrix != AVCOL_SPC_UNSPECIFIED && matrix != AVCOL_SPC_RESERVED &&
         matrix != AVCOL_SPC_RGB && matrix < AVCOL_SPC_NB;
}

int swscale_matrix(AVColorSpace matrix, int width, int height) {
  switch (matrix) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    // Takes in every matrix not listed above, not only the unspecified one. 1920x1080 and 960x720
    // give BT.709, 720x576 gives BT.601.
    default: return width >= 1280 || height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

namespace {

// Sets the coefficients (null: leaves them) and range of the Y'CbCr side.
bool change_yuv_side(SwsContext* conversion, bool yuv_is_source, const int* coefficients,
                     bool full_range) {
  int* source_table = nullptr;
  int* target_table = nullptr;
  int source_range = 0, target_range = 0, brightness = 0, contrast = 0, saturation = 0;
  // swscale sets all of these values together, so the present ones are read first and passed back
  // with only the Y'CbCr side changed.
  if (sws_getColorspaceDetails(conversion, &source_table, &source_range, &target_table,
                               &target_range, &brightness, &contrast, &saturation) < 0)
    return false;
  const int wanted = full_range ? 1 : 0;
  // References, so that assigning to them below changes the very arguments of the set call,
  // whichever side is Y'CbCr.
  int*& table = yuv_is_source ? source_table : target_table;
  int& range = yuv_is_source ? source_range : target_range;
  // The check is cheap; setting rebuilds swscale's tables.
  if (range == wanted && (!coefficients || std::equal(coefficients, coefficients + 4, table)))
    return true;
  range = wanted;
  // The cast only fits the pointer's type: the set call takes its tables as const.
  if (coefficients) table = const_cast<int*>(coefficients);
  return sws_setColorspaceDetails(conversion, source_table, source_range, target_table,
                                  target_range, brightness, contrast, saturation) >= 0;
}

}  // namespace

// `matrix` is an SWS_CS_ number as swscale_matrix() returns it. An AVColorSpace would compile here
// too, but is numbered differently.
bool set_yuv_colour(SwsContext* conversion, bool yuv_is_source, int matrix, bool full_range) {
  return change_yuv_side(conversion, yuv_is_source, sws_getCoefficients(matrix), full_range);
}

bool set_yuv_range(SwsContext* conversion, bool yuv_is_source, bool full_range) {
  // Null leaves the context the coefficients it has, which are swscale's defaults unless
  // set_yuv_colour() changed them.
  return change_yuv_side(conversion, yuv_is_source, nullptr, full_range);
}
