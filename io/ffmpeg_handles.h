// Owners of FFmpeg's objects: each is freed with FFmpeg's own call for it
// when its owner goes, so an open that fails half way, or an early return,
// leaves nothing behind. Members are destroyed in the reverse order of their
// declaration: a codec context declared after its file's format context goes
// first, as FFmpeg wants it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct AVAudioFifo;
struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVOutputFormat;
struct AVPacket;
struct AVSubtitle;
struct SwrContext;
struct SwsContext;

// The call that frees each kind of object.
namespace ffmpeg_free {
void input(AVFormatContext* input);  // avformat_close_input
// The file it writes into closed, unless its I/O is its owner's own
// (AVFMT_FLAG_CUSTOM_IO), then the context freed. Writing the trailer, and
// closing the file with its error checked, stay the writer's.
void output(AVFormatContext* output);
void codec(AVCodecContext* codec);
void frame(AVFrame* frame);
void packet(AVPacket* packet);
void scaler(SwsContext* scaler);
void resampler(SwrContext* resampler);
void audio_fifo(AVAudioFifo* fifo);
// An I/O context of the caller's callbacks, with the buffer it goes
// through.
void custom_io(AVIOContext* io);
void memory(uint8_t* memory);  // from av_malloc
// From av_samples_alloc_array_and_samples: the array of planes and the one
// block they point into.
void samples(uint8_t** planes);
}  // namespace ffmpeg_free

template <typename T, void (*Free)(T*)>
struct FreedBy {
  void operator()(T* object) const { Free(object); }
};

using InputContextPtr =
    std::unique_ptr<AVFormatContext, FreedBy<AVFormatContext, ffmpeg_free::input>>;
using OutputContextPtr =
    std::unique_ptr<AVFormatContext, FreedBy<AVFormatContext, ffmpeg_free::output>>;
using CodecContextPtr =
    std::unique_ptr<AVCodecContext, FreedBy<AVCodecContext, ffmpeg_free::codec>>;
using FramePtr = std::unique_ptr<AVFrame, FreedBy<AVFrame, ffmpeg_free::frame>>;
using PacketPtr = std::unique_ptr<AVPacket, FreedBy<AVPacket, ffmpeg_free::packet>>;
using ScalerPtr = std::unique_ptr<SwsContext, FreedBy<SwsContext, ffmpeg_free::scaler>>;
using ResamplerPtr = std::unique_ptr<SwrContext, FreedBy<SwrContext, ffmpeg_free::resampler>>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, FreedBy<AVAudioFifo, ffmpeg_free::audio_fifo>>;
using CustomIoPtr = std::unique_ptr<AVIOContext, FreedBy<AVIOContext, ffmpeg_free::custom_io>>;
using AvMemoryPtr = std::unique_ptr<uint8_t, FreedBy<uint8_t, ffmpeg_free::memory>>;
using SamplesPtr = std::unique_ptr<uint8_t*, FreedBy<uint8_t*, ffmpeg_free::samples>>;

// An options dictionary, freed with what FFmpeg left in it (the options a
// call did not take).
class OptionDictionary {
 public:
  OptionDictionary() = default;
  ~OptionDictionary();
  OptionDictionary(const OptionDictionary&) = delete;
  OptionDictionary& operator=(const OptionDictionary&) = delete;

  void set(const char* key, const std::string& value);
  // For the calls that take the dictionary and change it.
  AVDictionary** address() { return &dictionary_; }

 private:
  AVDictionary* dictionary_ = nullptr;
};

// A subtitle a decoder filled in, freed with the rectangles it holds.
class DecodedSubtitle {
 public:
  DecodedSubtitle();
  ~DecodedSubtitle();
  DecodedSubtitle(const DecodedSubtitle&) = delete;
  DecodedSubtitle& operator=(const DecodedSubtitle&) = delete;

  AVSubtitle& get() { return *subtitle_; }

 private:
  std::unique_ptr<AVSubtitle> subtitle_;
};

// The file at `url` opened for reading (avformat_open_input, which frees
// what it made when it fails); null, with FFmpeg's error code in `error`
// when given, when it cannot be.
InputContextPtr open_input(const std::string& url, OptionDictionary* options = nullptr,
                           int* error = nullptr);
// A muxer's context, by the muxer's name or its format (either may be
// null); null, with FFmpeg's error code in `error`, when it cannot be made.
OutputContextPtr make_output(const AVOutputFormat* format, const char* muxer, const char* file_name,
                             int* error = nullptr);
