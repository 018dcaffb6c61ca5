// The colour of a video stream's pictures (primaries, transfer, matrix,
// range, chroma siting) as its parameters carry it, and how the working BGR
// picture stands to it.
//
// The working picture of a default run is what swscale's Y'CbCr to BGR
// conversion makes of a frame with its default coefficients: tracking and
// the PIM1 files have always seen those frames, so they stay as they are.
// An -o run decodes with the source's own matrix and range instead (for an
// untagged source, the matrix a player assumes for its size), encodes back
// with the same and carries the source's tags, so a player shows what it
// showed for the source; an untagged source gives an untagged output.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVCodecParameters;
struct AVCodecContext;
struct SwsContext;

struct ColourDescription {
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVChromaLocation chroma_location = AVCHROMA_LOC_UNSPECIFIED;

  bool full_range() const { return range == AVCOL_RANGE_JPEG; }
};

// A pixel format that is full range by itself (yuvj420p).
bool is_full_range_format(AVPixelFormat format);

// What a stream says of its colour. A full-range pixel format (yuvj420p)
// counts as a full-range tag.
ColourDescription colour_of(const AVCodecParameters& stream);

// The description of a Y'CbCr output encoded from the working picture of a
// source described so: the source's own, but for a source in RGB, whose
// working picture is its own colour, encoded with swscale's coefficients.
ColourDescription output_colour_for(const ColourDescription& source, AVPixelFormat source_format);

// The tags of an encoder's stream.
void describe(AVCodecContext& codec, const ColourDescription& colour);

// A tag that names a Y'CbCr matrix (not unspecified, reserved or RGB).
bool names_a_matrix(AVColorSpace matrix);

// swscale's coefficients (SWS_CS_...) for a matrix; for an unspecified one
// those a player assumes for the size: BT.709 from 1280 columns or more than
// 576 rows, else BT.601.
int swscale_matrix(AVColorSpace matrix, int width, int height);

// Sets the Y'CbCr side of a conversion to or from BGR to the coefficients
// and range given; the rest is left as is. False when swscale refuses it.
bool set_yuv_colour(SwsContext* conversion, bool yuv_is_source, int matrix, bool full_range);
// The same with swscale's default coefficients.
bool set_yuv_range(SwsContext* conversion, bool yuv_is_source, bool full_range);
