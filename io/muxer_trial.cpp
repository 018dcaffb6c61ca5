#include "io/muxer_trial.h"

#include <functional>
#include <mutex>

#include "io/stream_converter.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// The muxer's and codecs' complaints about a trial are no news: the run
// names the stream's fate in its own line.
class QuietLog {
 public:
  QuietLog() : lock_(mutex()), level_(av_log_get_level()) { av_log_set_level(AV_LOG_QUIET); }
  ~QuietLog() { av_log_set_level(level_); }

 private:
  static std::mutex& mutex() {
    static std::mutex shared;
    return shared;
  }
  std::lock_guard<std::mutex> lock_;
  int level_;
};

// A file in memory that forgets what it is given: the muxer checks only
// that it may seek.
int forget(void*, uint8_t*, int size) { return size; }
int64_t stay(void*, int64_t, int whence) { return whence == AVSEEK_SIZE ? -1 : 0; }

// The muxer, set up with the one stream `add` makes.
bool muxer_takes_stream(const AVOutputFormat& format,
                        const std::function<bool(AVFormatContext&, AVStream&)>& add) {
  const QuietLog quiet;
  AVFormatContext* trial = nullptr;
  if (avformat_alloc_output_context2(&trial, &format, nullptr, nullptr) < 0) return false;
  const int buffer_size = 4096;
  auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
  trial->pb =
      buffer ? avio_alloc_context(buffer, buffer_size, 1, nullptr, nullptr, forget, stay) : nullptr;
  if (!trial->pb) av_free(buffer);
  AVStream* stream = trial->pb ? avformat_new_stream(trial, nullptr) : nullptr;
  const bool taken = stream && add(*trial, *stream) && avformat_init_output(trial, nullptr) >= 0;
  if (trial->pb) av_freep(&trial->pb->buffer);
  avio_context_free(&trial->pb);
  avformat_free_context(trial);
  return taken;
}

}  // namespace

bool muxer_takes(const AVOutputFormat& format, const AVStream& stream) {
  return muxer_takes_stream(format, [&stream](AVFormatContext&, AVStream& out) {
    if (avcodec_parameters_copy(out.codecpar, stream.codecpar) < 0) return false;
    out.codecpar->codec_tag = 0;  // the container's own, as the writer copies it
    out.time_base = stream.time_base;
    return true;
  });
}

bool muxer_takes_converted(const AVOutputFormat& format, const AVStream& stream, AVCodecID target) {
  StreamConverter converter;
  return muxer_takes_stream(format, [&](AVFormatContext& trial, AVStream& out) {
    return converter.open(stream, out, target, trial.oformat->flags & AVFMT_GLOBALHEADER);
  });
}
