/*
 * Frees FFmpeg's objects for the header's owning pointers and wraps the calls that open an input
 * or make an output. Both of these work through a raw pointer and hand it to an owner only on
 * success; on failure the caller gets null and the negative code.
 */
#include "io/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ffmpeg_free {

void input(AVFormatContext* input) { avformat_close_input(&input); }

void output(AVFormatContext* output) {
  const bool own_file =
      !(output->oformat->flags & AVFMT_NOFILE) && !(output->flags & AVFMT_FLAG_CUSTOM_IO);
  // avformat_free_context() does not close pb, so the file has to be closed before the context
  // goes.
  if (own_file) avio_closep(&output->pb);
  avformat_free_context(output);
}

void codec(AVCodecContext* codec) { avcodec_free_context(&codec); }

void frame(AVFrame* frame) { av_frame_free(&frame); }

void packet(AVPacket* packet) { av_packet_free(&packet); }

void scaler(SwsContext* scaler) { sws_freeContext(scaler); }

void resampler(SwrContext* resampler) { swr_free(&resampler); }

void audio_fifo(AVAudioFifo* fifo) { av_audio_fifo_free(fifo); }

void custom_io(AVIOContext* io) {
  // FFmpeg may have replaced the buffer it was first given, so the one io holds now is freed;
  // avio_context_free() leaves it alone.
  av_freep(&io->buffer);
  avio_context_free(&io);
}

void memory(uint8_t* memory) { av_free(memory); }

void samples(uint8_t** planes) {
  // The planes share one block that starts at planes[0], so this frees the samples and the next
  // line the array of pointers.
  av_freep(&planes[0]);
  av_freep(&planes);
}

}  // namespace ffmpeg_free

OptionDictionary::~OptionDictionary() { av_dict_free(&dictionary_); }

void OptionDictionary::set(const char* key, const std::string& value) {
  av_dict_set(&dictionary_, key, value.c_str(), 0);
}

DecodedSubtitle::DecodedSubtitle() : subtitle_(std::make_unique<AVSubtitle>()) {}

// avsubtitle_free() releases the rectangles but not the struct itself, which stays with the
// unique_ptr.
DecodedSubtitle::~DecodedSubtitle() { avsubtitle_free(subtitle_.get()); }

InputContextPtr open_input(const std::string& url, OptionDictionary* options, int* error) {
  AVFormatContext* input = nullptr;
  const int got =
      avformat_open_input(&input, url.c_str(), nullptr, options ? options->address() : nullptr);
  if (error) *error = got < 0 ? got : 0;
  return InputContextPtr(got < 0 ? nullptr : input);
}

OutputContextPtr make_output(const AVOutputFormat* format, const char* muxer, const char* file_name,
                             int* error) {
  AVFormatContext* output = nullptr;
  const int got = avformat_alloc_output_context2(&output, format, muxer, file_name);
  if (error) *error = got < 0 ? got : 0;
  return OutputContextPtr(got < 0 ? nullptr : output);
}
