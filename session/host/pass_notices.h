// What the source says about the input (damaged frames skipped, an input
// cut short) is said once in a run of two passes: the analysis pass's
// source keeps each notice it gave, and the render pass's source, which
// reads the same file, holds back the same notices as they come again.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "io/frame_source.h"

class PassNotices : public FrameSource {
 public:
  using Said = std::shared_ptr<std::deque<std::string>>;
  // Keeping: the notices go on and are kept in `said`; else the ones kept
  // there are held back, in their order.
  PassNotices(std::unique_ptr<FrameSource> inner, Said said, bool keeping)
      : inner_(std::move(inner)), said_(std::move(said)), keeping_(keeping) {}

  bool is_opened() const override { return inner_->is_opened(); }
  bool read(cv::Mat& frame) override { return inner_->read(frame); }
  cv::Size frame_size() const override { return inner_->frame_size(); }
  long frame_count() const override { return inner_->frame_count(); }
  double frame_rate() const override { return inner_->frame_rate(); }
  double timestamp() const override { return inner_->timestamp(); }
  bool frames_stay() const override { return inner_->frames_stay(); }
  std::string take_notice() override;
  bool fell_short() const override { return inner_->fell_short(); }
  SourceFailure open_failure() const override { return inner_->open_failure(); }

 private:
  std::unique_ptr<FrameSource> inner_;
  Said said_;
  const bool keeping_;
};
