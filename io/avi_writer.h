// The runs' own files, "original.avi" and "adjusted.avi": PIM1 (MPEG-1) or
// XVID (MPEG-4 Part 2) video in an AVI file, encoded on FFmpeg's libraries
// directly with the settings of OpenCV's PIM1 writer (bit rate 1.5 x fps x
// width x height, qmin 3, GOP 12, BGR to yuv420p by bicubic swscale, the
// nearest frame rate the codec has with every frame kept; for MPEG-1
// rate-distortion macroblock decision), which give the XVID files of
// OpenCV's writer too, at its quality and within a few percent of its size,
// but with a fixed number of encoder slice threads. The thread count is a
// constant, not the machine's core count, so a file's bytes are the same on
// every machine and under any CPU affinity.
//
// Promises: is_opened() is false when the file cannot be created (error()
// then says why, where the encoder knows), and every frame is then dropped;
// a frame of another size or type than the writer's is dropped; release()
// (or the destructor) flushes the encoder and writes the trailer, so the
// file is playable and holds exactly the frames written. An encoder or
// write error (a full disk) is kept: failed() turns true, error() names the
// reason, and later frames are dropped.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "io/frame_writer.h"
#include "io/video_encoder.h"

class AviWriter : public FrameWriter {
 public:
  // Slice threads of the encoder, whatever the machine.
  static constexpr int kEncoderThreads = 8;

  AviWriter(const std::string& path, const WriterSettings& settings);
  ~AviWriter() override;
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  bool is_opened() const override { return opened_; }
  void write(const cv::Mat& frame) override;
  // `done` comes as soon as the frame is converted, before it is encoded.
  void write_then(const cv::Mat& frame, double timestamp_seconds,
                  const std::function<void()>& done) override;
  // The frame into a picture of its own, so that the queue in front lets
  // go of the frame at once (at most the pictures of the steps not yet
  // done are held).
  bool converts_now() const override { return opened_; }
  std::function<void()> convert_now(const cv::Mat& frame, double timestamp_seconds) override;
  void release() override;
  bool failed() const override { return !error_.empty(); }
  std::string error() const override { return error_.empty() ? open_error_ : error_; }

 private:
  // Keeps the first error of the encoder, in FFmpeg's words for its code.
  void fail();
  bool open(const std::string& path, const WriterSettings& settings);

  // A picture done with, for the next frame converted.
  OwnedPicture take_picture();
  void give_back(AVFrame* picture);

  bool opened_ = false;
  std::string open_error_;  // why the file could not be made
  std::string error_;
  long long next_pts_ = 0;
  VideoEncoder encoder_;
  std::mutex pictures_mutex_;
  std::vector<OwnedPicture> spare_pictures_;
};

// Why an AVI file of these settings cannot be written, known from the
// settings alone: "MPEG-1 holds at most 4095x4095" for a larger frame, or
// that the code is none of the two. Empty when nothing stands in the way.
std::string avi_settings_problem(const WriterSettings& settings);

// The writer of settings.name inside the directory (empty: the current one).
std::unique_ptr<FrameWriter> create_avi_writer(const std::string& directory,
                                               const WriterSettings& settings);
