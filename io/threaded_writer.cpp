#include "io/threaded_writer.h"

ThreadedWriter::ThreadedWriter(std::unique_ptr<FrameWriter> inner, size_t depth)
    : inner_(std::move(inner)),
      opened_(inner_ && inner_->is_opened()),
      converts_now_(opened_ && inner_->converts_now()),
      slots_(depth + 1),
      queue_(slots_),
      spare_(slots_) {
  // A writer that could not be created drops its frames, as the serial one
  // does: no thread, nothing queued.
  if (opened_) encoder_ = std::thread(&ThreadedWriter::encode, this);
}

ThreadedWriter::~ThreadedWriter() { release(); }

void ThreadedWriter::write_at(const cv::Mat& frame, double timestamp_seconds) {
  // The caller may reuse its frame at once (a captured frame lives only until
  // the next read), so the queue gets a copy, or the picture it converts to.
  if (!opened_ || released_ || failed_) return;
  if (queue_converted(frame, timestamp_seconds)) return;
  cv::Mat buffer = take_slot();
  frame.copyTo(buffer);  // into the buffer's own pixels when size and type match
  queue_.push({std::move(buffer), true, timestamp_seconds, {}});
}

void ThreadedWriter::write_kept(const cv::Mat& frame, double timestamp_seconds) {
  if (!opened_ || released_ || failed_) return;
  if (queue_converted(frame, timestamp_seconds)) return;
  take_slot();  // a buffer that comes with the slot is let go: this frame needs none
  queue_.push({frame, false, timestamp_seconds, {}});
}

bool ThreadedWriter::queue_converted(const cv::Mat& frame, double timestamp_seconds) {
  if (!converts_now_) return false;
  // The slot first: a picture is converted only once the thread has taken
  // the one before it from the queue, so the queue's and one more are held.
  take_slot();
  std::function<void()> step;
  try {
    step = inner_->convert_now(frame, timestamp_seconds);
  } catch (const std::exception& e) {
    fail(e.what());
  }
  if (step)
    queue_.push({cv::Mat(), false, timestamp_seconds, std::move(step)});
  else
    spare_.push(cv::Mat());  // a frame dropped: its slot comes back at once
  return true;
}

cv::Mat ThreadedWriter::take_slot() {
  if (slots_given_ < slots_) {
    ++slots_given_;
    return cv::Mat();
  }
  // Every slot holds a frame: wait for the thread to be done with one.
  std::optional<cv::Mat> spare = spare_.pop();
  return spare ? std::move(*spare) : cv::Mat();
}

void ThreadedWriter::release_as(bool unfinished) {
  if (released_) return;
  released_ = true;
  queue_.close();  // the thread still encodes what is queued, then ends
  if (encoder_.joinable()) encoder_.join();
  if (!inner_) return;
  try {
    if (unfinished)
      inner_->release_unfinished();
    else
      inner_->release();
    if (inner_->failed()) fail(inner_->error());
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

std::string ThreadedWriter::error() const {
  // Why a writer that could not be created could not: its own words.
  if (!opened_ && inner_) return inner_->error();
  std::lock_guard<std::mutex> lock(error_mutex_);
  return error_;
}

void ThreadedWriter::fail(const std::string& why) {
  std::lock_guard<std::mutex> lock(error_mutex_);
  if (!failed_) error_ = why.empty() ? "the frame could not be written" : why;
  failed_ = true;
}

void ThreadedWriter::encode() {
  while (std::optional<Queued> item = queue_.pop()) {
    if (item->encode) {
      // The picture is the step's own: its slot is free for the next.
      spare_.push(cv::Mat());
      try {
        if (!failed_) item->encode();
        if (inner_->failed()) fail(inner_->error());
      } catch (const std::exception& e) {
        fail(e.what());
      } catch (...) {
        fail("unknown error in the encoder");
      }
      continue;
    }
    // The slot comes back once, as soon as the inner writer has read the
    // pixels; a kept frame is let go then, not after its encoding.
    bool handed_back = false;
    const auto hand_back = [&] {
      if (handed_back) return;
      handed_back = true;
      cv::Mat slot;
      if (item->pooled) slot = std::move(item->frame);
      item->frame.release();
      spare_.push(std::move(slot));
    };
    if (!failed_) {
      try {
        inner_->write_then(item->frame, item->timestamp, hand_back);
        if (inner_->failed()) fail(inner_->error());
      } catch (const std::exception& e) {
        fail(e.what());
      } catch (...) {
        fail("unknown error in the encoder");
      }
    }
    // After a failure the queue is still drained, so write() never waits
    // for a slot that will not come back.
    hand_back();
  }
}
