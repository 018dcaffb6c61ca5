/*
 * Handed-back buffers queue oldest first under one mutex; take() walks them from the front and
 * skips those still referred to elsewhere, which stay queued.
 */
#include "io/frame_pool.h"

#include <utility>

namespace {

bool whole_buffer(const cv::Mat& frame) {
  return frame.u != nullptr && frame.data == frame.datastart &&
         static_cast<size_t>(frame.dataend - frame.datastart) == frame.u->size;
}

bool only_reference(const cv::Mat& frame) {
  // Acquire order makes another thread's use of the pixels, finished before it let go, visible
  // before they are overwritten.
  return __atomic_load_n(&frame.u->refcount, __ATOMIC_ACQUIRE) == 1;
}

}  // namespace

// The order matters: only_reference() reads through u, which whole_buffer() has found non-null.
bool only_holder(const cv::Mat& frame) { return whole_buffer(frame) && only_reference(frame); }

void FramePool::give_back(cv::Mat& frame) {
  if (!whole_buffer(frame) || capacity_ == 0) {
    frame.release();
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.push_back(std::move(frame));
  frame.release();
  if (frames_.size() > capacity_) frames_.pop_front();
}

cv::Mat FramePool::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = frames_.begin(); it != frames_.end(); ++it) {
    if (!only_reference(*it)) continue;
    cv::Mat frame = std::move(*it);
    frames_.erase(it);
    return frame;
  }
  return cv::Mat();
}
