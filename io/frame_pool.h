// Frames a consumer is done with, to be written into again once nothing else
// refers to them: a frame handed back may still be in a writer's hands (a
// kept frame on its way to the encoder), so it waits here until that lets go
// of it. A producer that takes its next frame from here writes into a few
// buffers for the whole run instead of new pages every frame. Safe to use
// from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <opencv2/core.hpp>

// True when nothing but this matrix refers to its pixels, which are a whole
// buffer of its own: a source may then decode into them. The count is read
// while other threads may change it (a writer letting go of a frame): once
// it is 1, nothing can add a reference but through this matrix.
bool only_holder(const cv::Mat& frame);

class FramePool {
 public:
  // At most `capacity` frames wait here; beyond that the oldest is let go.
  explicit FramePool(size_t capacity) : capacity_(capacity) {}

  // Takes the frame's pixels (the matrix is left empty) when it owns them
  // whole; any other frame (a part of a larger image, pixels it does not
  // own) is only let go.
  void give_back(cv::Mat& frame);
  // A frame that nothing but the pool refers to any more, or an empty matrix.
  cv::Mat take();

 private:
  const size_t capacity_;
  std::mutex mutex_;
  std::deque<cv::Mat> frames_;
};
