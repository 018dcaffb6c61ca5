// A frame writer over OpenCV's video writer (FFmpeg back end).
#pragma once

#include <memory>
#include <opencv2/videoio.hpp>
#include <string>

#include "io/frame_writer.h"

class VideoFileWriter : public FrameWriter {
 public:
  VideoFileWriter(const std::string& path, const WriterSettings& settings);
  bool is_opened() const override { return writer_.isOpened(); }
  void write(const cv::Mat& frame) override;
  void release() override { writer_.release(); }

 private:
  cv::VideoWriter writer_;
};

// The writer of settings.name inside the directory (empty: the current one).
std::unique_ptr<FrameWriter> create_video_writer(const std::string& directory,
                                                 const WriterSettings& settings);
