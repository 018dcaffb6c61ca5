// The frames around the one a run is at, for a render stage that takes
// pixels from its neighbours: the source is read ahead by a fixed number of
// frames and a fixed number of frames already handed on are kept, so memory
// stays bounded by the window, at the frame size; the frame let go at the
// back is read into again at the front. The run reads the same
// frames through windowed_source(), in order, with their time stamps and the
// source's notices at the frame they belong to.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "io/frame_source.h"

class FrameWindow {
 public:
  FrameWindow(int behind, int ahead) : behind_(behind), ahead_(ahead) {}

  // Reads through `source` from now on (the source as the host opened it).
  void attach(std::unique_ptr<FrameSource> source) { source_ = std::move(source); }
  // A source for the run, reading through this window; it shares the window.
  static std::unique_ptr<FrameSource> windowed_source(std::shared_ptr<FrameWindow> window);

  // Frame `index` while the window holds it; null otherwise.
  const cv::Mat* frame(long index) const;

  // For the windowed source: the next frame in order, false at the end.
  bool next(cv::Mat& frame);
  const FrameSource* source() const { return source_.get(); }
  double timestamp() const;
  std::string take_notice();
  bool fell_short() const { return ended_ && source_ && source_->fell_short() && exhausted(); }

 private:
  struct Held {
    cv::Mat image;
    double timestamp = -1;
    std::string notice;  // what the source said on reading it
  };
  bool exhausted() const { return current_ + 1 >= first_ + static_cast<long>(held_.size()); }
  void read_ahead();

  const int behind_, ahead_;
  std::unique_ptr<FrameSource> source_;
  std::deque<Held> held_;
  cv::Mat spare_;   // the frame let go last, when nothing else held it
  long first_ = 0;  // the index of held_.front()
  long current_ = -1;
  bool ended_ = false;
  std::string end_notice_, due_notice_;
};
