// Frame sources and writers that live in memory, for driving runs in tests:
// a source hands out copies of a list of frames (as a capture hands out
// frames of its own), a writer records every frame it is given.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "io/frame_source.h"
#include "io/frame_writer.h"

class MemorySource : public FrameSource {
 public:
  explicit MemorySource(std::vector<cv::Mat> frames, bool opened = true)
      : frames_(std::move(frames)), opened_(opened) {}
  bool is_opened() const override { return opened_; }
  bool read(cv::Mat& frame) override;
  // Size and count from the list.
  cv::Size frame_size() const override { return frames_.empty() ? cv::Size() : frames_[0].size(); }
  long frame_count() const override { return static_cast<long>(frames_.size()); }

 private:
  std::vector<cv::Mat> frames_;
  bool opened_;
  size_t next_ = 0;
};

struct RecordedVideo {
  WriterSettings settings;
  std::vector<cv::Mat> frames;
  bool released = false;
};

class RecordingWriter : public FrameWriter {
 public:
  RecordingWriter(RecordedVideo& file, bool opened) : file_(file), opened_(opened) {}
  bool is_opened() const override { return opened_; }
  void write(const cv::Mat& frame) override {
    if (opened_ && !file_.released) file_.frames.push_back(frame.clone());
  }
  void release() override { file_.released = true; }

 private:
  RecordedVideo& file_;
  bool opened_;
};

// A writer recording into files[settings.name], which starts afresh, with the
// name noted in `created`, as a host's create_writer makes them.
std::unique_ptr<FrameWriter> record_video(std::map<std::string, RecordedVideo>& files,
                                          std::vector<std::string>& created,
                                          const WriterSettings& settings, bool opened);
