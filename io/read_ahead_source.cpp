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
    : inner_(std::move(inner)),
      opened_(inner_ && inner_->is_opened()),
      size_(opened_ ? inner_->frame_size() : cv::Size()),
      count_(opened_ ? inner_->frame_count() : 0),
      rate_(opened_ ? inner_->frame_rate() : 0),
      queue_(depth),
      // Those queued, the one decoded, the one the run holds and one the
      // writers may still hold.
      spare_(depth + 3) {}

ReadAheadSource::~ReadAheadSource() {
  queue_.close();
  if (reader_.joinable()) reader_.join();
}

void ReadAheadSource::start() {
  if (opened_ && !reader_.joinable()) reader_ = std::thread(&ReadAheadSource::read_ahead, this);
}

bool ReadAheadSource::read(cv::Mat& frame) {
  if (!opened_) return false;
  start();
  // The caller's last frame is done with (read() writes over it): the reader
  // decodes into it again once nothing else holds it. Handed back before the
  // queue makes room, so the reader finds it when it wakes.
  spare_.give_back(frame);
  std::optional<Decoded> next = queue_.pop();
  if (!next) {
    // The queue is closed and empty: the reader has ended, so its error is
    // settled (the close that ended the wait came after it).
    if (reader_error_) std::rethrow_exception(std::exchange(reader_error_, nullptr));
    return false;
  }
  if (!notice_.empty() && !next->notice.empty()) notice_ += '\n';
  notice_ += next->notice;
  if (next->frame.empty()) {  // the end, nothing after it
    fell_short_ = next->fell_short;
    return false;
  }
  frame = std::move(next->frame);
  timestamp_ = next->timestamp;
  return true;
}

void ReadAheadSource::read_ahead() {
  try {
    // Decoding starts only when the queue has room for the frame, so no more
    // frames than the queue's depth are held ahead of the run.
    while (queue_.wait_for_room()) {
      // A frame handed back, or a new matrix: the capture then allocates
      // fresh pixels.
      Decoded decoded;
      decoded.frame = spare_.take();
      const bool got = inner_->read(decoded.frame);
      decoded.notice = inner_->take_notice();
      if (!got) {
        decoded.frame.release();
        decoded.fell_short = inner_->fell_short();
        if (!decoded.notice.empty() || decoded.fell_short) queue_.push(std::move(decoded));
        break;
      }
      if (!owns_pixels(decoded.frame)) decoded.frame = decoded.frame.clone();
      decoded.timestamp = inner_->timestamp();
      if (!queue_.push(std::move(decoded))) break;  // closed: the run has ended
    }
  } catch (...) {
    reader_error_ = std::current_exception();
  }
  queue_.close();
}
