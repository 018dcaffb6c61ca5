#include "io/read_ahead_source.h"

namespace {

// True when nothing but this matrix refers to its pixels, so the source
// cannot write into them on its next read. OpenCV's capture hands out such
// frames when read into an empty matrix; anything else is copied.
bool owns_pixels(const cv::Mat& frame) {
  return frame.u != nullptr && frame.u->refcount == 1 && frame.u->data == frame.datastart;
}

}  // namespace

ReadAheadSource::ReadAheadSource(std::unique_ptr<FrameSource> inner, size_t depth)
    : inner_(std::move(inner)), opened_(inner_ && inner_->is_opened()), queue_(depth) {}

ReadAheadSource::~ReadAheadSource() {
  queue_.close();
  if (reader_.joinable()) reader_.join();
}

bool ReadAheadSource::read(cv::Mat& frame) {
  if (!opened_) return false;
  if (!reader_.joinable()) reader_ = std::thread(&ReadAheadSource::read_ahead, this);
  std::optional<cv::Mat> next = queue_.pop();
  if (!next) return false;
  frame = std::move(*next);
  return true;
}

double ReadAheadSource::get(int property) const {
  std::lock_guard<std::mutex> lock(inner_mutex_);
  return inner_->get(property);
}

void ReadAheadSource::read_ahead() {
  for (;;) {
    cv::Mat frame;  // a new matrix each time: the capture then allocates fresh pixels
    bool got;
    {
      std::lock_guard<std::mutex> lock(inner_mutex_);
      got = inner_->read(frame);
    }
    if (!got) break;
    if (!owns_pixels(frame)) frame = frame.clone();
    if (!queue_.push(std::move(frame))) break;  // closed: the run has ended
  }
  queue_.close();
}
