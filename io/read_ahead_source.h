// A frame source that decodes ahead of the run: a reader thread reads the
// inner source into a small bounded queue, and read() takes the next frame
// from it. Every frame handed out owns its pixels, so it stays valid however
// far the reader has got. The frame the caller hands back to read() is
// decoded into again once nothing else refers to it (FramePool), so a run of
// any length decodes into a few buffers instead of a new one each frame. The frames, their time
// stamps, their notices, their order and the end are those of the inner source: a notice comes out
// of take_notice() after the read() it came after in the inner source. An exception in the reader
// is kept and thrown from the read() that would have had the next frame.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "io/bounded_queue.h"
#include "io/frame_pool.h"
#include "io/frame_source.h"

class ReadAheadSource : public FrameSource {
 public:
  // What the inner source says of its frames is taken here, before the
  // reader starts (at the first read()). At most `depth` frames are decoded
  // ahead of the one the run holds.
  explicit ReadAheadSource(std::unique_ptr<FrameSource> inner, size_t depth = 2);
  // Stops the reader (after the frame it is decoding) and drops what is queued.
  ~ReadAheadSource() override;

  // Starts decoding ahead now, before the first read().
  void start();

  bool is_opened() const override { return opened_; }
  // The frame it is given is let go first, also when there is no next one.
  bool read(cv::Mat& frame) override;
  cv::Size frame_size() const override { return size_; }
  long frame_count() const override { return count_; }
  double frame_rate() const override { return rate_; }
  double timestamp() const override { return timestamp_; }
  bool frames_stay() const override { return true; }
  std::string take_notice() override { return std::exchange(notice_, {}); }
  // Known once read() has come to the end.
  bool fell_short() const override { return fell_short_; }
  SourceFailure open_failure() const override {
    return inner_ ? inner_->open_failure() : SourceFailure{};
  }

 private:
  // A frame, or (with no frame) the end of the inner source and its last
  // notice.
  struct Decoded {
    cv::Mat frame;
    double timestamp = -1;
    std::string notice;
    bool fell_short = false;
  };
  void read_ahead();

  std::unique_ptr<FrameSource> inner_;
  const bool opened_;
  const cv::Size size_;
  const long count_;
  const double rate_;
  double timestamp_ = -1;
  std::string notice_;
  bool fell_short_ = false;
  BoundedQueue<Decoded> queue_;
  // The frames read() was handed back: the reader decodes into them before
  // it makes new ones.
  FramePool spare_;
  std::exception_ptr reader_error_;  // written by the reader before it closes the queue
  std::thread reader_;
};
