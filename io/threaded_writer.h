// A frame writer that encodes on its own thread: write() queues an owned copy
// of the frame and returns; the thread hands the frames, in order, to the
// inner writer. At most depth + 1 frames are in the writer's hands at once:
// write() waits while that many are, and a frame leaves its hands as soon as
// the inner writer has read its pixels (a converting writer: before it
// encodes). release() waits until every queued frame is encoded, then closes
// the file, so the file holds exactly the frames handed in and is playable.
// The copies go into a fixed set of buffers that the thread hands back once
// read, so a run of any length allocates them once. An inner writer that
// converts each frame (the AVI writers) converts it in write() instead, and
// the queue holds its pictures: the frame is the caller's again at once.
//
// A failure of the inner writer, or an exception it throws, is kept: from then
// on failed() is true, error() says why, and later frames are dropped.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "io/bounded_queue.h"
#include "io/frame_writer.h"

class ThreadedWriter : public FrameWriter {
 public:
  // depth: frames queued beside the one the inner writer reads; with 0,
  // write() waits until the inner writer is done with the frame before.
  explicit ThreadedWriter(std::unique_ptr<FrameWriter> inner, size_t depth = 2);
  // Releases, if the run did not.
  ~ThreadedWriter() override;

  bool is_opened() const override { return opened_; }
  void write(const cv::Mat& frame) override { write_at(frame, -1); }
  void write_at(const cv::Mat& frame, double timestamp_seconds) override;
  // Queued as it is, without a copy: it comes back to no buffer.
  void write_kept(const cv::Mat& frame, double timestamp_seconds) override;
  void release() override { release_as(false); }
  void release_unfinished() override { release_as(true); }
  bool failed() const override { return failed_; }
  std::string error() const override;

 private:
  // Encodes what is queued, then releases the inner writer as it is told.
  void release_as(bool unfinished);
  void encode();
  // Waits for room among the frames in the writer's hands; a buffer the
  // thread is done with, or an empty matrix.
  cv::Mat take_slot();
  void fail(const std::string& why);

  std::unique_ptr<FrameWriter> inner_;
  const bool opened_;
  // The inner writer converts the frames it is given on the caller's thread.
  const bool converts_now_;
  bool released_ = false;
  // The frames the writer may hold at once: write() waits for one to come back.
  const size_t slots_;
  size_t slots_given_ = 0;
  // A frame the inner writer converts now, on the caller's thread: queued
  // as the step that encodes its picture. False where it does not.
  bool queue_converted(const cv::Mat& frame, double timestamp_seconds);

  struct Queued {
    cv::Mat frame;
    bool pooled;  // one of the buffers, to be handed back once read
    double timestamp;
    std::function<void()> encode;  // or the step that encodes its picture
  };
  BoundedQueue<Queued> queue_;
  // Slots the thread is done with: a buffer to reuse, or an empty matrix for
  // a kept frame.
  BoundedQueue<cv::Mat> spare_;
  std::atomic<bool> failed_{false};
  mutable std::mutex error_mutex_;
  std::string error_;  // the first failure
  std::thread encoder_;
};
