/*
 * Reads a source ahead into a queue and hands its frames to the run one by one, while other code
 * looks up their neighbours by index in the same window. Each successful next() moves the position
 * on, drops what lies too far behind and reads further ahead. Time stamps and notices are queued
 * with their frames, so the run gets them when a frame is handed on, not when it was read.
 */
#include "session/stages/frame_window.h"

#include "io/frame_pool.h"

namespace {

// The run's view of the window: the frames in order, each with what the
// source said about it.
class WindowedSource : public FrameSource {
 public:
  explicit WindowedSource(std::shared_ptr<FrameWindow> window) : window_(std::move(window)) {}

  bool is_opened() const override { return inner() && inner()->is_opened(); }
  bool read(cv::Mat& frame) override { return window_->next(frame); }
  cv::Size frame_size() const override { return inner() ? inner()->frame_size() : cv::Size(); }
  long frame_count() const override { return inner() ? inner()->frame_count() : 0; }
  double frame_rate() const override { return inner() ? inner()->frame_rate() : 0; }
  double timestamp() const override { return window_->timestamp(); }
  // The window's frames are its own copies, never written again.
  bool frames_stay() const override { return true; }
  std::string take_notice() override { return window_->take_notice(); }
  bool fell_short() const override { return window_->fell_short(); }
  SourceFailure open_failure() const override {
    return inner() ? inner()->open_failure() : SourceFailure{};
  }

 private:
  const FrameSource* inner() const { return window_->source(); }
  std::shared_ptr<FrameWindow> window_;
};

}  // namespace

std::unique_ptr<FrameSource> FrameWindow::windowed_source(std::shared_ptr<FrameWindow> window) {
  return std::make_unique<WindowedSource>(std::move(window));
}

// The pointer is good only until next() drops the frame.
const cv::Mat* FrameWindow::frame(long index) const {
  if (index < first_ || index >= first_ + static_cast<long>(held_.size())) return nullptr;
  return &held_[index - first_].image;
}

void FrameWindow::read_ahead() {
  // With ahead_ at 2, the first call (current_ is -1) reads frames 0 to 2; once frame 0 is handed
  // on, the next call adds frame 3.
  while (!ended_ && source_ && first_ + static_cast<long>(held_.size()) <= current_ + 1 + ahead_) {
    Held held;
    held.image = std::move(spare_);
    if (!source_->read(held.image)) {
      ended_ = true;
      end_notice_ = source_->take_notice();
      return;
    }
    // A source that reuses its pixels would overwrite the frames already queued.
    if (!source_->frames_stay()) held.image = held.image.clone();
    held.timestamp = source_->timestamp();
    held.notice = source_->take_notice();
    held_.push_back(std::move(held));
  }
}

bool FrameWindow::next(cv::Mat& frame) {
  read_ahead();
  if (exhausted()) {
    due_notice_ = end_notice_;
    end_notice_.clear();
    return false;
  }
  ++current_;
  while (first_ < current_ - behind_) {
    // Pixels that someone else still holds must not be read into again, so only an unshared image
    // is recycled.
    if (only_holder(held_.front().image)) spare_ = std::move(held_.front().image);
    held_.pop_front();
    ++first_;
  }
  frame = held_[current_ - first_].image;
  due_notice_ = held_[current_ - first_].notice;
  // The frames ahead are read now, so that they are there when this one is
  // rendered.
  read_ahead();
  return true;
}

double FrameWindow::timestamp() const {
  const cv::Mat* held = frame(current_);
  return held ? held_[current_ - first_].timestamp : -1;
}

std::string FrameWindow::take_notice() {
  std::string notice;
  notice.swap(due_notice_);
  return notice;
}
