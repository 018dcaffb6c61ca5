// The output of a pass that only measures: it writes no file, saves no
// image and draws no picture.
#pragma once

#include "io/null_writer.h"
#include "session/host/run_host.h"

class NoOutput : public RunOutput {
 public:
  std::unique_ptr<FrameWriter> create_writer(const WriterSettings&) override {
    return std::make_unique<NullWriter>();
  }
  bool save_image(const std::string&, const cv::Mat&) override { return true; }
  void present(const cv::Mat&) override {}
};
