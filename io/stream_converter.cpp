/*
 * Re-encodes one stream through FFmpeg, packet by packet. conversions_for() lists candidate
 * codecs, open() sets up decoder and encoder, and convert() is then called for each packet and
 * once with null at the end. Sound goes from the decoder through a resampler into a FIFO, because
 * the encoder wants frames of its own size, and encode_sound() cuts those out and passes them to
 * drain(). Subtitles skip all that: one packet in gives at most one out. The first failing step
 * leaves its text in error_ and returns false.
 */
#include "io/stream_converter.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include "io/video_encoder.h"

namespace {

// Sound whose every sample ALAC keeps: a lossless codec (LPCM, FLAC,
// TrueHD) of whole-number samples.
bool is_integer_lossless(const AVCodecParameters& in) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(in.codec_id);
  // A codec can carry both properties when it has a lossless and a lossy mode; the stream may then
  // be either, so it does not count as lossless.
  if (!descriptor || !(descriptor->props & AV_CODEC_PROP_LOSSLESS) ||
      (descriptor->props & AV_CODEC_PROP_LOSSY))
    return false;
  const auto integer = [](int format) {
    // The packed form stands for the planar one too, so S16P passes as S16. Float formats fail.
    const auto packed = av_get_packed_sample_fmt(static_cast<AVSampleFormat>(format));
    return packed == AV_SAMPLE_FMT_U8 || packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_S32;
  };
  // A negative format means it is not known yet. The decoder's whole list must then be
  // whole-number formats, since it might deliver any of them.
  if (in.format >= 0) return integer(in.format);
  const AVCodec* decoder = avcodec_find_decoder(in.codec_id);
  if (!decoder || !decoder->sample_fmts) return false;
  for (const AVSampleFormat* format = decoder->sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format)
    if (!integer(*format)) return false;
  return true;
}

bool can_encode(AVCodecID id) { return avcodec_find_encoder(id) != nullptr; }

}  // namespace

std::vector<AVCodecID> conversions_for(const AVCodecParameters& in,
                                       const std::function<bool(AVCodecID)>& holds) {
  std::vector<AVCodecID> targets;
  if (!avcodec_find_decoder(in.codec_id)) return targets;
  const auto add = [&](AVCodecID target) {
    // The order of the add() calls is the order of preference, ALAC before AAC, and callers try
    // the list from the front.
    if (holds(target) && can_encode(target)) targets.push_back(target);
  };
  if (in.codec_type == AVMEDIA_TYPE_AUDIO) {
    // LPCM as cameras record it, FLAC, TrueHD: ALAC keeps every sample.
    if (is_integer_lossless(in)) add(AV_CODEC_ID_ALAC);
    add(AV_CODEC_ID_AAC);
  }
  if (in.codec_type == AVMEDIA_TYPE_SUBTITLE) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(in.codec_id);
    // Subtitles made of pictures lack the text property and get no target.
    if (descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB)) add(AV_CODEC_ID_MOV_TEXT);
  }
  return targets;
}

bool StreamConverter::fail(const std::string& what, int code) {
  error_ = what;
  // A code of 0 means FFmpeg gave no reason, so the text stands alone.
  if (code < 0) error_ += ": " + av_error_text(code);
  return false;
}

bool StreamConverter::open(const AVStream& in, AVStream& out, AVCodecID target,
                           bool global_header) {
  const AVCodec* decoder = avcodec_find_decoder(in.codecpar->codec_id);
  const AVCodec* encoder = avcodec_find_encoder(target);
  if (!decoder || !encoder) return fail("no codec to convert with", 0);
  decoder_.reset(avcodec_alloc_context3(decoder));
  encoder_.reset(avcodec_alloc_context3(encoder));
  decoded_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!decoder_ || !encoder_ || !decoded_ || !packet_) return fail("out of memory", 0);
  int got = avcodec_parameters_to_context(decoder_.get(), in.codecpar);
  // Set before the decoder opens, and read again in convert_sound() to turn the first frame's
  // timestamp into the encoder's time base.
  decoder_->pkt_timebase = in.time_base;
  if (got >= 0) got = avcodec_open2(decoder_.get(), decoder, nullptr);
  if (got < 0) return fail("cannot decode", got);

  if (in.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
    encoder_->sample_rate = decoder_->sample_rate;
    // An unspecified layout has only a channel count, so the usual layout for that count is given
    // to the encoder.
    if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&encoder_->ch_layout, decoder_->ch_layout.nb_channels);
    else
      av_channel_layout_copy(&encoder_->ch_layout, &decoder_->ch_layout);
    encoder_->time_base = {1, decoder_->sample_rate};
    if (target == AV_CODEC_ID_ALAC) {
      // As many bits as the source has, so no sample changes.
      const int bits = av_get_bytes_per_sample(decoder_->sample_fmt) * 8;
      // 24-bit sound usually arrives in 32-bit samples, with 24 as the raw count: that gives S32P
      // with 24 raw bits. Where the decoder gives no count, the sample's own width serves, so S16
      // gives 2 * 8 = 16 and S16P.
      const int raw = decoder_->bits_per_raw_sample > 0 ? decoder_->bits_per_raw_sample : bits;
      encoder_->sample_fmt = raw <= 16 ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S32P;
      encoder_->bits_per_raw_sample = raw <= 16 ? 16 : raw;
    } else {
      encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
      encoder_->bit_rate = 128000LL * encoder_->ch_layout.nb_channels;  // well above transparent
    }
  } else {
    encoder_->time_base = in.time_base;
    // mov_text takes its styles from the decoder's ASS header.
    if (decoder_->subtitle_header_size > 0) {
      // The encoder context frees this with its own allocator, so it has to come from av_mallocz.
      // The extra byte is a closing zero and is not counted in subtitle_header_size.
      encoder_->subtitle_header =
          static_cast<uint8_t*>(av_mallocz(decoder_->subtitle_header_size + 1));
      if (!encoder_->subtitle_header) return fail("out of memory", 0);
      std::memcpy(encoder_->subtitle_header, decoder_->subtitle_header,
                  decoder_->subtitle_header_size);
      encoder_->subtitle_header_size = decoder_->subtitle_header_size;
    }
  }
  if (global_header) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  got = avcodec_open2(encoder_.get(), encoder, nullptr);
  // Only after opening does the encoder have its header data and frame size, so the parameters are
  // copied now and not earlier.
  if (got >= 0) got = avcodec_parameters_from_context(out.codecpar, encoder_.get());
  if (got < 0) return fail(std::string("cannot encode ") + encoder->name, got);
  out.time_base = encoder_->time_base;
  if (in.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
    // 4096 samples is just the starting size; the FIFO grows when a write needs more.
    fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, 4096));
    chunk_.reset(av_frame_alloc());
    if (!fifo_ || !chunk_) return fail("out of memory", 0);
  }
  return true;
}

int StreamConverter::open_resampler() {
  SwrContext* made = nullptr;
  // Set up from the first decoded frame and not in open(), as the frame shows the layout, format
  // and rate the decoder really delivers. The rate stays the same on both sides, since open()
  // copied it from the decoder.
  int got =
      swr_alloc_set_opts2(&made, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
                          &decoded_->ch_layout, static_cast<AVSampleFormat>(decoded_->format),
                          decoded_->sample_rate, 0, nullptr);
  resample_.reset(made);
  if (got >= 0) got = swr_init(resample_.get());
  return got;
}

bool StreamConverter::convert(AVPacket* packet, const std::function<bool(AVPacket&)>& emit) {
  if (encoder_->codec_type == AVMEDIA_TYPE_AUDIO) return convert_sound(packet, emit);
  // Each subtitle packet is finished within its own call, so the end has nothing left to flush.
  return !packet || convert_subtitle(*packet, emit);
}

bool StreamConverter::convert_sound(const AVPacket* packet,
                                    const std::function<bool(AVPacket&)>& emit) {
  // A null packet starts the decoder's flush, and the loop below then runs until AVERROR_EOF
  // instead of AVERROR(EAGAIN).
  int got = avcodec_send_packet(decoder_.get(), packet);
  if (got < 0 && got != AVERROR_EOF) return fail("cannot decode", got);
  for (;;) {
    got = avcodec_receive_frame(decoder_.get(), decoded_.get());
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
    if (got < 0) return fail("cannot decode", got);
    // Only the first frame's time is read; encode_sound() counts samples from there. With a source
    // time base of 1/1000 and 48000 Hz, a timestamp of 500 becomes 24000.
    if (next_pts_ == AV_NOPTS_VALUE) {
      const long long pts = decoded_->best_effort_timestamp;
      next_pts_ =
          pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts, decoder_->pkt_timebase, time_base());
    }
    if (!resample_ && (got = open_resampler()) < 0) return fail("cannot convert the sound", got);
    // An upper bound that includes what the resampler still holds. swr_convert() returns the
    // number really made, and only that many go into the FIFO.
    const int room = swr_get_out_samples(resample_.get(), decoded_->nb_samples);
    uint8_t** made = nullptr;
    got = av_samples_alloc_array_and_samples(&made, nullptr, encoder_->ch_layout.nb_channels, room,
                                             encoder_->sample_fmt, 0);
    const SamplesPtr planes(got >= 0 ? made : nullptr);
    if (got >= 0)
      got = swr_convert(resample_.get(), planes.get(), room,
                        const_cast<const uint8_t**>(decoded_->data), decoded_->nb_samples);
    if (got > 0)
      got = av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes.get()), got);
    av_frame_unref(decoded_.get());
    if (got < 0) return fail("cannot convert the sound", got);
  }
  // At the end the order matters: the decoder's last samples are in the FIFO by now,
  // encode_sound() sends them with the short remainder, and only then may a null frame flush the
  // encoder, which takes no more sound afterwards.
  if (!encode_sound(!packet, emit)) return false;
  return packet || drain(nullptr, emit);
}

bool StreamConverter::encode_sound(bool end, const std::function<bool(AVPacket&)>& emit) {
  // A frame size of 0 means the encoder sets no fixed size, so 4096 is used.
  const int frame_size = encoder_->frame_size > 0 ? encoder_->frame_size : 4096;
  AVAudioFifo* fifo = fifo_.get();
  // With a frame size of 1024 and 2500 samples waiting, two frames go out and 452 samples stay for
  // the next packet, or leave as a short frame when `end` is set.
  while (av_audio_fifo_size(fifo) >= frame_size || (end && av_audio_fifo_size(fifo) > 0)) {
    const int samples = std::min(frame_size, av_audio_fifo_size(fifo));
    // The encoder may still hold the last frame's buffer, so each round drops this reference and
    // allocates anew. The unref also clears the fields, which is why they are all set again.
    av_frame_unref(chunk_.get());
    chunk_->nb_samples = samples;
    chunk_->format = encoder_->sample_fmt;
    chunk_->sample_rate = encoder_->sample_rate;
    int got = av_channel_layout_copy(&chunk_->ch_layout, &encoder_->ch_layout);
    if (got >= 0) got = av_frame_get_buffer(chunk_.get(), 0);
    if (got >= 0) got = av_audio_fifo_read(fifo, reinterpret_cast<void**>(chunk_->data), samples);
    if (got < 0) return fail("cannot convert the sound", got);
    chunk_->pts = next_pts_;
    next_pts_ += samples;
    if (!drain(chunk_.get(), emit)) return false;
  }
  return true;
}

bool StreamConverter::drain(const AVFrame* frame, const std::function<bool(AVPacket&)>& emit) {
  // Each call reads packets until the encoder wants more input, so it has room for this frame. A
  // null frame starts the flush.
  int got = avcodec_send_frame(encoder_.get(), frame);
  if (got < 0) return fail("cannot encode", got);
  for (;;) {
    got = avcodec_receive_packet(encoder_.get(), packet_.get());
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return fail("cannot encode", got);
    const bool written = emit(*packet_);
    av_packet_unref(packet_.get());
    // When emit refuses a packet the conversion stops, but error_ is not set here: the reason lies
    // with the caller's function.
    if (!written) return false;
  }
}

bool StreamConverter::convert_subtitle(AVPacket& packet,
                                       const std::function<bool(AVPacket&)>& emit) {
  DecodedSubtitle subtitle;
  int got_one = 0;
  const int got = avcodec_decode_subtitle2(decoder_.get(), &subtitle.get(), &got_one, &packet);
  if (got < 0) return fail("cannot decode", got);
  // A packet that decodes to nothing to show is not an error; it just yields no output.
  if (!got_one || subtitle.get().num_rects == 0) return true;
  uint8_t text[1 << 16];
  const int size = avcodec_encode_subtitle(encoder_.get(), text, sizeof text, &subtitle.get());
  if (size < 0) return fail("cannot encode", size);
  // The text sits on the stack, so it is copied into a buffer the packet owns before emit sees it.
  if (av_new_packet(packet_.get(), size) < 0) return fail("out of memory", 0);
  std::memcpy(packet_->data, text, size);
  // Its own time and duration, in the same time base.
  packet_->pts = packet_->dts = packet.pts;
  packet_->duration = packet.duration;
  const bool written = emit(*packet_);
  av_packet_unref(packet_.get());
  return written;
}
