// The bits per channel and the chroma subsampling of a video's pictures, and
// which of an encoder's pixel formats keeps most of them: an -o output of a
// source of more than 8 bits is written in the source's own depth and chroma
// where the encoder takes them, else in the nearest it has (12 bits into
// x264 become 10), and the line that says what was written instead.
#pragma once

#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVCodec;

struct PictureDepth {
  int bits = 8;
  int chroma_shift_x = 1;  // log2 of the horizontal chroma subsampling (4:2:0: 1)
  int chroma_shift_y = 1;
  bool grey = false;  // luma only
  bool rgb = false;   // R, G and B themselves

  // "10-bit 4:2:2", "12-bit grey", "8-bit RGB".
  std::string words() const;
};

// The depth of a pixel format; 8-bit 4:2:0 for one FFmpeg does not know.
PictureDepth depth_of(AVPixelFormat format);

// A format of more than 8 bits (Y'CbCr, RGB or grey): what an -o run
// decodes into 16 bits per channel and writes at its own depth.
bool is_deep_format(AVPixelFormat format);

// A format that holds R, G and B themselves (gbrp10le, bgr0), not Y'CbCr.
bool is_rgb_format(AVPixelFormat format);

// An 8-bit Y'CbCr format whose chroma is finer than 4:2:0 (4:2:2, 4:4:4):
// what an -o output keeps in its own chroma where the encoder takes it.
bool has_fine_chroma(AVPixelFormat format);

// An 8-bit Y'CbCr format of three components, of any chroma: what FFV1
// writes in its own format.
bool is_yuv8_format(AVPixelFormat format);

// The pixel format of a file's video stream (io/video_stream.h); none when
// it cannot be read.
AVPixelFormat video_format_of(const std::string& path);

// Of the encoder's planar Y'CbCr formats, and of its RGB ones for an RGB
// source and its grey ones for a grey source (where keeps_grey), the one
// that keeps most of the source's depth, then its kind (RGB, grey), then
// its chroma, and among those the smallest: the source's own where the
// encoder takes it. None when it has none.
AVPixelFormat nearest_format(const AVCodec& encoder, AVPixelFormat source, bool keeps_grey = true);

// What an output written in `written` loses of a source in `source`, as one
// line after the output's name: "writes the source's 12-bit 4:2:2 video as
// 10-bit 4:2:2, the most h264 holds", "writes the source's 8-bit RGB video as
// 8-bit 4:4:4 Y'CbCr, as h264 holds no RGB", "writes the source's 8-bit grey
// video as 8-bit 4:2:0, its luma as it is and its chroma neutral, as h264
// holds no grey"; empty when it keeps the depth, the kind and the chroma.
std::string narrowed_line(AVPixelFormat source, AVPixelFormat written, const std::string& codec);
