// A frame source that reports, on standard error, how far a run has got:
// frame n of N, frames per second and the time left, on one line kept fresh.
#pragma once

#include <chrono>
#include <memory>

#include "io/frame_source.h"

class ProgressSource : public FrameSource {
 public:
  explicit ProgressSource(std::unique_ptr<FrameSource> inner);
  ~ProgressSource() override;

  bool is_opened() const override { return inner_->is_opened(); }
  bool read(cv::Mat& frame) override;
  double get(int property) const override { return inner_->get(property); }

 private:
  void print(bool final_line);

  std::unique_ptr<FrameSource> inner_;
  long total_;
  long read_ = 0;
  std::chrono::steady_clock::time_point start_, last_print_;
};
