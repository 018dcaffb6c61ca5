#include "io/muxer_trial.h"

#include <functional>
#include <mutex>

#include "io/ffmpeg_handles.h"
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
  const int buffer_size = 4096;
  AvMemoryPtr buffer(static_cast<uint8_t*>(av_malloc(buffer_size)));
  if (!buffer) return false;
  // The context takes the buffer.
  const CustomIoPtr file(
      avio_alloc_context(buffer.get(), buffer_size, 1, nullptr, nullptr, forget, stay));
  if (!file) return false;
  buffer.release();
  // Freed before the file it writes into.
  const OutputContextPtr trial = make_output(&format, nullptr, nullptr);
  if (!trial) return false;
  trial->pb = file.get();
  trial->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVStream* stream = avformat_new_stream(trial.get(), nullptr);
  return stream && add(*trial, *stream) && avformat_init_output(trial.get(), nullptr) >= 0;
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
