// A frame source that reports, on standard error, how far a run has got:
// frame n of N, frames per second and the time left, on one line kept fresh
// and cleared once the source goes.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "io/frame_source.h"

// Put before the progress line (which pass of a run it is); empty: nothing.
void set_progress_label(const std::string& label);

class ProgressSource : public FrameSource {
 public:
  explicit ProgressSource(std::unique_ptr<FrameSource> inner);
  ~ProgressSource() override;

  bool is_opened() const override { return inner_->is_opened(); }
  bool read(cv::Mat& frame) override;
  cv::Size frame_size() const override { return inner_->frame_size(); }
  long frame_count() const override { return inner_->frame_count(); }
  double frame_rate() const override { return inner_->frame_rate(); }
  double timestamp() const override { return inner_->timestamp(); }
  bool frames_stay() const override { return inner_->frames_stay(); }
  std::string take_notice() override { return inner_->take_notice(); }
  bool fell_short() const override { return inner_->fell_short(); }
  SourceFailure open_failure() const override { return inner_->open_failure(); }

 private:
  void print();

  std::unique_ptr<FrameSource> inner_;
  long total_;
  long read_ = 0;
  std::chrono::steady_clock::time_point start_, last_print_;
};
