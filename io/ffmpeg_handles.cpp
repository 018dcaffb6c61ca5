#include "io/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

void CloseInput::operator()(AVFormatContext* input) const { avformat_close_input(&input); }

void CloseOutput::operator()(AVFormatContext* output) const {
  const bool own_file =
      !(output->oformat->flags & AVFMT_NOFILE) && !(output->flags & AVFMT_FLAG_CUSTOM_IO);
  if (own_file) avio_closep(&output->pb);
  avformat_free_context(output);
}

void FreeCodecContext::operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }

void FreeFrame::operator()(AVFrame* frame) const { av_frame_free(&frame); }

void FreePacket::operator()(AVPacket* packet) const { av_packet_free(&packet); }

void FreeScaler::operator()(SwsContext* scaler) const { sws_freeContext(scaler); }

void FreeResampler::operator()(SwrContext* resampler) const { swr_free(&resampler); }

void FreeAudioFifo::operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }

void FreeCustomIo::operator()(AVIOContext* io) const {
  av_freep(&io->buffer);
  avio_context_free(&io);
}

void FreeAvMemory::operator()(void* memory) const { av_free(memory); }

void FreeSamples::operator()(uint8_t** planes) const {
  av_freep(&planes[0]);
  av_freep(&planes);
}

OptionDictionary::~OptionDictionary() { av_dict_free(&dictionary_); }

void OptionDictionary::set(const char* key, const std::string& value) {
  av_dict_set(&dictionary_, key, value.c_str(), 0);
}

DecodedSubtitle::DecodedSubtitle() : subtitle_(std::make_unique<AVSubtitle>()) {}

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
