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

struct CloseInput {
  void operator()(AVFormatContext* input) const;
};
// Closes the file the muxer writes into, unless the context's I/O is its
// owner's own (AVFMT_FLAG_CUSTOM_IO), then frees the context. Writing the
// trailer and closing the file with its error checked stay the writer's.
struct CloseOutput {
  void operator()(AVFormatContext* output) const;
};
struct FreeCodecContext {
  void operator()(AVCodecContext* codec) const;
};
struct FreeFrame {
  void operator()(AVFrame* frame) const;
};
struct FreePacket {
  void operator()(AVPacket* packet) const;
};
struct FreeScaler {
  void operator()(SwsContext* scaler) const;
};
struct FreeResampler {
  void operator()(SwrContext* resampler) const;
};
struct FreeAudioFifo {
  void operator()(AVAudioFifo* fifo) const;
};
// An I/O context of the caller's callbacks, with the buffer it reads or
// writes through.
struct FreeCustomIo {
  void operator()(AVIOContext* io) const;
};
// Memory from av_malloc.
struct FreeAvMemory {
  void operator()(void* memory) const;
};
// Sample planes from av_samples_alloc_array_and_samples: the array of
// pointers and the one block they point into.
struct FreeSamples {
  void operator()(uint8_t** planes) const;
};

using InputContextPtr = std::unique_ptr<AVFormatContext, CloseInput>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, CloseOutput>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, FreeCodecContext>;
using FramePtr = std::unique_ptr<AVFrame, FreeFrame>;
using PacketPtr = std::unique_ptr<AVPacket, FreePacket>;
using ScalerPtr = std::unique_ptr<SwsContext, FreeScaler>;
using ResamplerPtr = std::unique_ptr<SwrContext, FreeResampler>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, FreeAudioFifo>;
using CustomIoPtr = std::unique_ptr<AVIOContext, FreeCustomIo>;
using AvMemoryPtr = std::unique_ptr<uint8_t, FreeAvMemory>;
using SamplesPtr = std::unique_ptr<uint8_t*, FreeSamples>;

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
