// How an -o file's video is coded: the codec (H.264, or H.265 for a source
// of more than 8 bits), the pixel format of its pictures (for a deeper
// source, an 8-bit Y'CbCr one into FFV1, or one of finer chroma than 4:2:0
// written lossy: its own where the encoder takes it, else the nearest,
// io/picture_depth.h; else 4:2:0, or bgr0 in FFV1), the colour tags and the
// matrix the frames go back to Y'CbCr with (io/colour_description.h), the
// encoder's own settings, and the lines that say what the output loses of
// the source or the frames.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "io/colour_description.h"

struct AVCodec;
struct AVCodecContext;
struct AVCodecParameters;
struct HdrMetadata;
class OptionDictionary;

struct VideoCoding {
  std::string codec;  // "h264", "h265" or "ffv1"
  AVPixelFormat pixel_format = AV_PIX_FMT_YUV420P;
  bool rgb = false;          // RGB pictures (bgr0, gbrp10le): no Y'CbCr on the way
  ColourDescription colour;  // the tags written
  // The coefficients (SWS_CS_...) and range the frames go back to Y'CbCr
  // with; -1: swscale's defaults (a camera's frames, RGB pictures).
  int yuv_matrix = -1;
  bool yuv_full_range = false;
  bool deep_input = false;  // frames of 16 bits per channel
  int field_order = 0;      // the source's AVFieldOrder; unknown for a camera
  // Subsampled chroma (4:2:0, 4:2:2) written lossy: an odd last column or
  // row is left out.
  bool even_sides = false;
  // What the output loses of a deeper source's depth or chroma ("writes the
  // source's 12-bit 4:2:2 video as 10-bit 4:2:2, the most h264 holds"), and
  // of the frames' odd sides ("writes the frames' 641x481 as 640x480, as
  // h264's 4:2:0 needs even sides"); empty when nothing is lost.
  std::string narrowed;
  std::string cut;
};

// The codec when none is asked for: H.264, or H.265 where the source
// (`source_video`, null for a camera) has more than 8 bits, as it holds
// every depth and chroma up to 12 bits.
std::string default_codec(const AVCodecParameters* source_video);

// The coding of frames of `size` from `source_video` (null for a camera)
// with `encoder`, the encoder of `codec`.
VideoCoding choose_video_coding(const AVCodecParameters* source_video, const AVCodec& encoder,
                                const std::string& codec, cv::Size size);

// The coding's settings on the encoder's context before it opens: the pixel
// format, the colour tags, its threads and FFV1's slices.
void set_up_encoder(AVCodecContext& context, const VideoCoding& coding, cv::Size size);
// The encoder's private options: the lossy codecs' preset and crf, their
// log turned down to errors, an interlaced source's fields for x264, and
// the HDR10 metadata for x265.
void set_encoder_options(OptionDictionary& options, const VideoCoding& coding,
                         const std::string& preset, int crf, const HdrMetadata& hdr);
