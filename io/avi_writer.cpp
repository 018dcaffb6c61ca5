#include "io/avi_writer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <new>

#include "io/thread_budget.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// The codes the runs write, and what each codec holds.
struct AviCodec {
  int fourcc;
  AVCodecID id;
  const char* encoder;   // FFmpeg's name, for a failure
  const char* standard;  // for a console line
  int largest_side;      // in pixels, across and down
};

constexpr AviCodec kCodecs[] = {
    {fourcc('P', 'I', 'M', '1'), AV_CODEC_ID_MPEG1VIDEO, "mpeg1video", "MPEG-1", 4095},
    {fourcc('X', 'V', 'I', 'D'), AV_CODEC_ID_MPEG4, "mpeg4", "MPEG-4 Part 2", 8191},
};

const AviCodec* codec_of(int code) {
  for (const AviCodec& codec : kCodecs)
    if (codec.fourcc == code) return &codec;
  return nullptr;
}

// The frame rate stored: the requested one as a fraction, moved to the
// nearest rate the codec supports (MPEG-1 has no 20 fps: 24000/1001). The
// frames keep their count; only their stored rate changes.
AVRational stored_rate(const AVCodec* codec, double fps) {
  int num = static_cast<int>(fps + 0.5), den = 1;
  while (std::abs(static_cast<double>(num) / den - fps) > 0.001 && den < 1000000) {
    den *= 10;
    num = static_cast<int>(fps * den + 0.5);
  }
  AVRational best = {num, den};
  if (!codec->supported_framerates) return best;
  const AVRational wanted = {num, den};
  AVRational best_error = {INT_MAX, 1};
  for (const AVRational* rate = codec->supported_framerates; rate->den != 0; ++rate) {
    AVRational error = av_sub_q(wanted, *rate);
    error.num = std::abs(error.num);
    if (av_cmp_q(error, best_error) < 0) {
      best_error = error;
      best = *rate;
    }
  }
  return best;
}

}  // namespace

std::string avi_settings_problem(const WriterSettings& settings) {
  const AviCodec* codec = codec_of(settings.fourcc);
  if (!codec) return "no encoder of ours writes that code";
  const int side = codec->largest_side;
  if (settings.size.width > side || settings.size.height > side)
    return std::string(codec->standard) + " holds at most " + std::to_string(side) + "x" +
           std::to_string(side);
  return {};
}

std::unique_ptr<FrameWriter> create_avi_writer(const std::string& directory,
                                               const WriterSettings& settings) {
  // Absolute, so that no directory or file name can read as an FFmpeg
  // protocol ("rtmp:...", "pipe:...").
  std::error_code error;
  std::filesystem::path path = directory.empty() ? std::filesystem::path(settings.name)
                                                 : std::filesystem::path(directory) / settings.name;
  path = std::filesystem::absolute(path, error);
  return std::make_unique<AviWriter>(path.string(), settings);
}

AviWriter::AviWriter(const std::string& path, const WriterSettings& settings) {
  opened_ = open(path, settings);
  if (opened_) return;
  const EncoderFailure& failure = encoder_.failure();
  if (open_error_.empty() && !failure.what.empty())
    open_error_ = failure.code ? failure.what + ": " + av_error_text(failure.code) : failure.what;
  encoder_.free_all();
}

AviWriter::~AviWriter() { release(); }

bool AviWriter::open(const std::string& path, const WriterSettings& settings) {
  const AviCodec* known = codec_of(settings.fourcc);
  if (settings.fps <= 0 || !known) return false;
  open_error_ = avi_settings_problem(settings);
  if (!open_error_.empty()) return false;
  const AVCodec* codec = avcodec_find_encoder(known->id);
  if (!codec) return false;
  if (!encoder_.make_container("avi", path.c_str())) return false;
  const AVRational rate = stored_rate(codec, settings.fps);
  const auto setup = [&](AVCodecContext& context) {
    const double per_second =
        std::min(settings.fps * context.width * context.height, static_cast<double>(INT_MAX) / 2);
    const int64_t bit_rate = static_cast<int>(per_second + 0.5);
    context.bit_rate = std::min<int64_t>(bit_rate + bit_rate / 2, INT_MAX);
    context.time_base = av_inv_q(rate);
    context.framerate = rate;
    context.gop_size = 12;
    context.qmin = 3;
    // MPEG-1 decides each macroblock by its rate and distortion, as OpenCV
    // does for it; MPEG-4 by the encoder's default. OpenCV marks MPEG-4's
    // pixels square.
    if (known->id == AV_CODEC_ID_MPEG1VIDEO) context.mb_decision = FF_MB_DECISION_RD;
    if (known->id == AV_CODEC_ID_MPEG4) context.sample_aspect_ratio = {1, 1};
    context.pix_fmt = AV_PIX_FMT_YUV420P;
    context.codec_tag = static_cast<unsigned>(settings.fourcc);
    // One slice per thread, at most one per macroblock row: the count
    // follows from the frame height alone, unless the thread budget allows
    // fewer.
    context.thread_count = std::min(kEncoderThreads, (context.height + 15) / 16);
    if (codec_threads() > 0) context.thread_count = std::min(context.thread_count, codec_threads());
    context.thread_type = FF_THREAD_SLICE;
  };
  // 4:2:0 needs even sides; an odd last column or row is left out.
  return encoder_.open_video(codec, settings.size, true, setup, nullptr, known->encoder) &&
         encoder_.open_file(path, nullptr);
}

void AviWriter::fail() {
  if (error_.empty()) error_ = av_error_text(encoder_.failure().code);
}

void AviWriter::write(const cv::Mat& frame) {
  write_then(frame, -1, [] {});
}

void AviWriter::write_then(const cv::Mat& frame, double, const std::function<void()>& done) {
  if (!opened_ || failed() || !encoder_.takes(frame)) return done();
  const bool loaded = encoder_.load(frame);
  done();  // from here on only the picture is read
  if (!loaded || !encoder_.encode(next_pts_++)) fail();
}

std::function<void()> AviWriter::convert_now(const cv::Mat& frame, double) {
  if (!opened_ || !encoder_.takes(frame)) return {};
  OwnedPicture taken = take_picture();
  if (!taken) throw std::bad_alloc();
  const bool loaded = encoder_.load_into(frame, *taken);
  // Back to the spares once encoded, or once the step is dropped.
  const std::shared_ptr<AVFrame> picture(taken.release(),
                                         [this](AVFrame* done) { give_back(done); });
  return [this, picture, loaded] {
    if (failed()) return;
    if (!loaded) {
      error_ = "cannot convert the frames";
      return;
    }
    if (!encoder_.encode_picture_at(*picture, next_pts_++)) fail();
  };
}

OwnedPicture AviWriter::take_picture() {
  {
    std::lock_guard<std::mutex> lock(pictures_mutex_);
    if (!spare_pictures_.empty()) {
      OwnedPicture picture = std::move(spare_pictures_.back());
      spare_pictures_.pop_back();
      // The encoder copies what it keeps of a picture: none holds it now.
      if (av_frame_make_writable(picture.get()) >= 0) return picture;
    }
  }
  return encoder_.new_picture();
}

void AviWriter::give_back(AVFrame* picture) {
  OwnedPicture owned(picture);
  std::lock_guard<std::mutex> lock(pictures_mutex_);
  spare_pictures_.push_back(std::move(owned));
}

void AviWriter::release() {
  if (opened_) {
    opened_ = false;
    if (!failed() && !encoder_.flush()) fail();  // the frames the encoder still holds
    // The trailer makes the file playable, also after a failed frame.
    if (!encoder_.close()) fail();
  }
  encoder_.free_all();
}
