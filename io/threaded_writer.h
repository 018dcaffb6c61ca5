// A frame writer that encodes on its own thread: write() queues an owned copy
// of the frame in a small bounded queue (waiting while it is full) and returns;
// the thread hands the frames, in order, to the inner writer. release() waits
// until every queued frame is encoded, then closes the file, so the file holds
// exactly the frames handed in and is playable.
#pragma once

#include <memory>
#include <thread>

#include "io/bounded_queue.h"
#include "io/frame_writer.h"

class ThreadedWriter : public FrameWriter {
 public:
  explicit ThreadedWriter(std::unique_ptr<FrameWriter> inner, size_t depth = 2);
  // Releases, if the run did not.
  ~ThreadedWriter() override;

  bool is_opened() const override { return opened_; }
  void write(const cv::Mat& frame) override;
  void release() override;

 private:
  void encode();

  std::unique_ptr<FrameWriter> inner_;
  const bool opened_;
  bool released_ = false;
  BoundedQueue<cv::Mat> queue_;
  std::thread encoder_;
};
