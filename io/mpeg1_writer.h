// The PIM1 writer: MPEG-1 video in an AVI file, encoded on FFmpeg's libraries
// directly with the settings of OpenCV's PIM1 writer (bit rate 1.5 x fps x
// width x height, qmin 3, GOP 12, rate-distortion macroblock decision, BGR to
// yuv420p by bicubic swscale, the nearest MPEG-1 frame rate with every frame
// kept), but with a fixed number of encoder slice threads. The thread count
// is a constant, not the machine's core count, so a file's bytes are the same
// on every machine and under any CPU affinity.
//
// Promises: is_opened() is false when the file cannot be created, and every
// frame is then dropped; a frame of another size or type than the writer's is
// dropped; release() (or the destructor) flushes the encoder and writes the
// trailer, so the file is playable and holds exactly the frames written. An
// encoder or write error (a full disk) is kept: failed() turns true, error()
// names the reason, and later frames are dropped.
#pragma once

#include <string>

#include "io/frame_writer.h"
#include "io/video_encoder.h"

class Mpeg1Writer : public FrameWriter {
 public:
  // Slice threads of the encoder, whatever the machine.
  static constexpr int kEncoderThreads = 8;

  Mpeg1Writer(const std::string& path, const WriterSettings& settings);
  ~Mpeg1Writer() override;
  Mpeg1Writer(const Mpeg1Writer&) = delete;
  Mpeg1Writer& operator=(const Mpeg1Writer&) = delete;

  bool is_opened() const override { return opened_; }
  void write(const cv::Mat& frame) override;
  // `done` comes as soon as the frame is converted, before it is encoded.
  void write_then(const cv::Mat& frame, double timestamp_seconds,
                  const std::function<void()>& done) override;
  void release() override;
  bool failed() const override { return !error_.empty(); }
  std::string error() const override { return error_; }

 private:
  // Keeps the first error of the encoder, in FFmpeg's words for its code.
  void fail();
  bool open(const std::string& path, const WriterSettings& settings);

  bool opened_ = false;
  std::string error_;
  long long next_pts_ = 0;
  VideoEncoder encoder_;
};
