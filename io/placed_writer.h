// A writer whose file is written beside its name and takes the name only
// once complete, as io/file_placement.h places it. The inner writer makes the file it is given
// the path of, and plays once released (the PIM1 writer does).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "io/file_placement.h"
#include "io/frame_writer.h"

class PlacedWriter : public FrameWriter {
 public:
  using MakeWriter = std::function<std::unique_ptr<FrameWriter>(const std::string& path)>;
  PlacedWriter(const std::string& path, const MakeWriter& make);
  ~PlacedWriter() override { finish(false); }

  bool is_opened() const override { return inner_->is_opened(); }
  void write(const cv::Mat& frame) override { inner_->write(frame); }
  void write_at(const cv::Mat& frame, double time) override { inner_->write_at(frame, time); }
  void write_kept(const cv::Mat& frame, double time) override { inner_->write_kept(frame, time); }
  void write_then(const cv::Mat& frame, double time, const std::function<void()>& done) override {
    inner_->write_then(frame, time, done);
  }
  bool converts_now() const override { return inner_->converts_now(); }
  std::function<void()> convert_now(const cv::Mat& frame, double time) override {
    return inner_->convert_now(frame, time);
  }
  void release() override { finish(true); }
  void release_unfinished() override { finish(false); }
  bool failed() const override { return inner_->failed() || !error_.empty(); }
  std::string error() const override { return error_.empty() ? inner_->error() : error_; }

  // Once released: where the file is when it did not take its name; empty
  // otherwise.
  const std::string& kept_as() const { return kept_as_; }

 private:
  void finish(bool complete);

  FilePlacement placement_;
  std::unique_ptr<FrameWriter> inner_;
  std::string error_;  // the move to the name failed
  std::string kept_as_;
  bool finished_ = false;
};
