// One encoded video stream in an output file, on FFmpeg's libraries: the
// container, the encoder on the file's first stream, the BGR to codec format
// conversion (bicubic swscale, on slice threads off its 4:2:0 shortcut), the
// encode loop that muxes every packet that comes out, and the file's header,
// trailer and close. The file is always a local one. A writer owns one and
// keeps what is its own: the muxer and the codec's settings, any further
// streams and the muxer's options, the frames' time stamps.
//
// Every step returns false when it fails and leaves the reason in failure():
// a few words and FFmpeg's error code. The steps go in this order:
// make_container, open_video, (the owner's own streams), open_file, then
// load and encode frame by frame, flush, close. close() frees everything;
// free_all() (or the destructor) frees it without finishing the file.
#pragma once

#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

#include "io/banded_conversion.h"
#include "io/ffmpeg_handles.h"
#include "io/index_room.h"
#include "io/threaded_conversion.h"

struct AVCodec;
struct AVStream;

// A picture the encoder is handed, freed with it.
using OwnedPicture = FramePtr;

// FFmpeg's words for one of its error codes.
std::string av_error_text(int code);

struct EncoderFailure {
  std::string what;  // "cannot encode", "cannot write", ...
  int code = 0;      // FFmpeg's error code; 0 when there is none
};

// What the owner does with each video packet on its way to the file.
struct PacketHooks {
  // In the codec's time base, before it is rescaled to the stream's.
  std::function<void(AVPacket&)> stamp;
  // In the stream's time base, just before it is muxed; false ends the loop
  // with the packet dropped.
  std::function<bool(const AVPacket&)> before_mux;
};

class VideoEncoder {
 public:
  VideoEncoder() = default;
  ~VideoEncoder() { free_all(); }
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // The container, by the muxer's name; `file_name` (may be null) only names
  // it inside FFmpeg.
  bool make_container(const char* muxer, const char* file_name);
  // The video stream on `codec`, for BGR frames of `size`. With even_sides
  // an odd last column or row is left out (4:2:0). `setup` sets the codec's
  // own settings on the context (time base, frame rate, pixel format, ...)
  // before it opens; `codec_options` are its private options, `codec_name`
  // names it in the failure. The stream takes the codec's time base and
  // frame rate.
  bool open_video(const AVCodec* codec, cv::Size size, bool even_sides,
                  const std::function<void(AVCodecContext&)>& setup,
                  OptionDictionary* codec_options, const std::string& codec_name);
  void set_packet_hooks(PacketHooks hooks) { hooks_ = std::move(hooks); }
  // The coefficients (SWS_CS_...) and range the BGR frames are converted to
  // Y'CbCr with; before open_video. Without it, swscale's defaults.
  void set_yuv_colour(int matrix, bool full_range) {
    yuv_matrix_ = matrix;
    yuv_full_range_ = full_range;
  }
  // Opens `path` as a local file, never as one of FFmpeg's protocols
  // ("rtmp:...", "pipe:..."), and writes the header. An MP4, MOV or AVI
  // keeps room for its index ahead of its data (io/index_room.h): a packet
  // that would take it fails as a full disk would.
  bool open_file(const std::string& path, OptionDictionary* muxer_options);

  // Frames of 16 bits per channel (CV_16UC3) instead of 8; before open_video.
  void set_deep_input(bool deep) { deep_input_ = deep; }
  // The order of the fields an interlaced source's frames are woven of
  // (AVFieldOrder), kept on the stream and on every picture, and for H.264
  // coded as interlaced; before open_video. The frames are moved whole, so
  // their fields stay woven as they came.
  void set_field_order(int order) { field_order_ = order; }
  // A frame of the size and type the encoder was opened for.
  bool takes(const cv::Mat& frame) const {
    return frame.size() == size_ && frame.type() == (deep_input_ ? CV_16UC3 : CV_8UC3);
  }
  // Converts the frame into the picture; it is not read after this.
  bool load(const cv::Mat& frame);
  // A picture of the encoder's format and size beside its own (empty for
  // want of memory), for load_into and encode_picture_at.
  OwnedPicture new_picture() const;
  // Converts the frame into that picture. It touches nothing the encoding
  // does, so it may run on another thread beside encode_picture_at.
  bool load_into(const cv::Mat& frame, AVFrame& picture);
  // Encodes that picture at `pts`.
  bool encode_picture_at(AVFrame& picture, long long pts);
  // Encodes the picture last loaded, at `pts` in the codec's time base.
  bool encode(long long pts);
  // The end: muxes the packets the encoder still holds.
  bool flush();
  // Muxes a packet of any stream, in that stream's time base. Takes its data
  // and leaves it blank.
  bool write_packet(AVPacket& packet);
  // Writes the trailer and closes the file (also after a failed frame: the
  // trailer makes as much of the file playable as there is), then frees all.
  bool close();
  // Frees everything, the file closed unfinished, so that its owner may
  // remove it.
  void free_all();

  AVFormatContext* format() const { return format_.get(); }
  AVStream* stream() const { return stream_; }
  const EncoderFailure& failure() const { return failure_; }

 private:
  bool fail(const std::string& what, int code);
  // Hands a picture (null: the end) to the encoder and muxes what comes out.
  bool encode_picture(AVFrame* picture);
  // Room on the disk for a packet of this size and the index after it.
  bool make_room(int packet_size);

  cv::Size size_;
  cv::Size coded_;
  PacketHooks hooks_;
  EncoderFailure failure_;
  IndexRoom room_;  // given back once the file is closed
  OutputContextPtr format_;
  CodecContextPtr codec_;
  AVStream* stream_ = nullptr;  // format_'s
  FramePtr picture_;
  PacketPtr packet_;
  ScalerPtr convert_;                    // 8-bit frames through the shortcut
  BandedConversion banded_convert_;      // the same, in bands on a few threads
  ThreadedConversion threaded_convert_;  // the others
  bool banded_ = false;
  bool threaded_ = false;
  int yuv_matrix_ = -1;  // -1: swscale's default
  bool yuv_full_range_ = false;
  bool deep_input_ = false;
  int64_t data_end_ = 0;     // the file's end once the packets given are written
  int64_t index_bytes_ = 0;  // the most the index of those packets takes
  int field_order_ = 0;      // AV_FIELD_UNKNOWN
};
