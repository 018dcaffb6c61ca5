// A frame source that decodes ahead of the run: a reader thread reads the
// inner source into a small bounded queue, and read() takes the next frame
// from it. Every frame handed out owns its pixels, so it stays valid however
// far the reader has got. The frames, their order and the end are those of
// the inner source.
#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "io/bounded_queue.h"
#include "io/frame_source.h"

class ReadAheadSource : public FrameSource {
 public:
  // The reader starts at the first read(), so properties asked for before it
  // come straight from the inner source.
  explicit ReadAheadSource(std::unique_ptr<FrameSource> inner, size_t depth = 2);
  // Stops the reader (after the frame it is decoding) and drops what is queued.
  ~ReadAheadSource() override;

  bool is_opened() const override { return opened_; }
  bool read(cv::Mat& frame) override;
  double get(int property) const override;

 private:
  void read_ahead();

  std::unique_ptr<FrameSource> inner_;
  const bool opened_;
  mutable std::mutex inner_mutex_;  // the reader's read() against get()
  BoundedQueue<cv::Mat> queue_;
  std::thread reader_;
};
