/*
 * Moves the packets of a source's kept streams into the encoder's output. add() builds two tables
 * indexed by source stream, one of output streams and one of optional converters; copy_until()
 * then reads on through read_next() and sends each packet straight to the encoder or through its
 * converter and write_converted(). A single packet_ is reused, and pending_ tells whether it still
 * waits. add() must come before the header, finish() after the last copy_until(), and close()
 * before the source is freed.
 */
#include "io/copied_streams.h"

#include "io/stream_fate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

bool CopiedStreams::fail(const std::string& what, int code) {
  if (failure_.what.empty()) failure_ = {what, code};  // the first reason is the one that counts
  return false;
}

bool CopiedStreams::fail_writing() {
  return fail(encoder_.failure().what, encoder_.failure().code);
}

bool CopiedStreams::add(AVFormatContext& source, int video, long long shift) {
  source_ = &source;
  shift_ = shift;
  packet_.reset(av_packet_alloc());
  if (!packet_) return fail("out of memory", AVERROR(ENOMEM));
  AVFormatContext& output = *encoder_.format();
  // Entries are filled in as streams are kept: with one stream already in the output and streams 1
  // and 3 of four kept, the table ends as -1, 1, -1, 2.
  copied_to_.assign(source.nb_streams, -1);
  converters_.resize(source.nb_streams);
  for (unsigned i = 0; i < source.nb_streams; ++i) {
    const AVStream* in = source.streams[i];
    const StreamFate fate = fate_of(source, i, video, output.oformat);
    if (!fate.keep) {
      if (!fate.line.empty()) left_out_.push_back(fate.line);
      continue;
    }
    AVStream* out = avformat_new_stream(&output, nullptr);
    if (!out) return fail("out of memory", AVERROR(ENOMEM));
    if (fate.convert_to != AV_CODEC_ID_NONE) {
      converters_[i] = std::make_unique<StreamConverter>();
      if (!converters_[i]->open(*in, *out, fate.convert_to,
                                output.oformat->flags & AVFMT_GLOBALHEADER))
        return fail("cannot convert the source's " + fate.line + ": " + converters_[i]->error(), 0);
      converted_.push_back(fate.line);
    } else {
      if (avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
        return fail("cannot copy the source's stream " + std::to_string(i), 0);
      out->codecpar->codec_tag = 0;  // the output container's own tag
      // Only a wish: the muxer may settle on another time base when the header is written, so
      // copy_until() rescales to what the stream holds by then.
      out->time_base = in->time_base;
    }
    out->disposition = in->disposition;
    av_dict_copy(&out->metadata, in->metadata, 0);
    copied_to_[i] = out->index;
  }
  return true;
}

bool CopiedStreams::read_next() {
  while (!done_) {
    const int got = av_read_frame(source_, packet_.get());
    if (got == AVERROR_EOF) {
      done_ = true;
    } else if (got < 0) {
      // The video, read from the same file, has most likely ended too:
      // what is written so far stays, without the rest of the sound.
      left_out_.push_back("sound and subtitles past a read error: " + av_error_text(got));
      done_ = true;
    } else {
      // Some demuxers add streams while reading; an index past the table belongs to one that got
      // no output stream, and its packet is dropped.
      const int index = packet_->stream_index;
      if (index >= 0 && index < static_cast<int>(copied_to_.size()) && copied_to_[index] >= 0)
        return true;
      av_packet_unref(packet_.get());
    }
  }
  return false;
}

bool CopiedStreams::copy_until(long long limit) {
  if (!source_) return true;
  while (pending_ || read_next()) {
    pending_ = true;
    const AVStream* in = source_->streams[packet_->stream_index];
    // A packet past the limit stays in packet_, with pending_ set, for the next call. One with
    // neither time is copied at once.
    const int64_t time = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
    if (time != AV_NOPTS_VALUE &&
        av_rescale_q(time, in->time_base, AV_TIME_BASE_Q) + shift_ > limit)
      return true;
    // Added only once the packet is due, so a waiting one is not shifted twice. With a shift of
    // 21333 and a time base of 1/48000 the offset is 1024, and a pts of -1024 becomes 0.
    const int64_t offset = av_rescale_q(shift_, AV_TIME_BASE_Q, in->time_base);
    if (packet_->pts != AV_NOPTS_VALUE) packet_->pts += offset;
    if (packet_->dts != AV_NOPTS_VALUE) packet_->dts += offset;
    AVStream* out = encoder_.format()->streams[copied_to_[packet_->stream_index]];
    pending_ = false;
    if (StreamConverter* converter = converters_[packet_->stream_index].get()) {
      const bool converted = converter->convert(
          packet_.get(), [&](AVPacket& made) { return write_converted(made, *converter, *out); });
      av_packet_unref(packet_.get());
      // When it was the write inside the callback that failed, fail_writing() has already recorded
      // the encoder's reason, and this one is ignored.
      if (!converted) return fail("cannot convert: " + converter->error(), 0);
      continue;
    }
    av_packet_rescale_ts(packet_.get(), in->time_base, out->time_base);
    packet_->stream_index = out->index;
    packet_->pos = -1;
    if (!encoder_.write_packet(*packet_)) return fail_writing();
  }
  return true;
}

bool CopiedStreams::write_converted(AVPacket& packet, const StreamConverter& converter,
                                    const AVStream& out) {
  av_packet_rescale_ts(&packet, converter.time_base(), out.time_base);
  packet.stream_index = out.index;
  return encoder_.write_packet(packet) || fail_writing();
}

bool CopiedStreams::finish() {
  for (size_t i = 0; i < converters_.size(); ++i) {
    StreamConverter* converter = converters_[i].get();
    if (!converter) continue;
    const AVStream& out = *encoder_.format()->streams[copied_to_[i]];
    // A null packet asks the converter for what it still holds; its output goes the same way as
    // during copying.
    if (!converter->convert(nullptr,
                            [&](AVPacket& made) { return write_converted(made, *converter, out); }))
      return fail("cannot convert: " + converter->error(), 0);
  }
  return true;
}

void CopiedStreams::close() {
  packet_.reset();
  converters_.clear();
  source_ = nullptr;
}
