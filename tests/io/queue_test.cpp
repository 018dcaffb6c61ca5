// The read-ahead source and the threaded writer on their own: frames are
// owned copies in their order, release() hands every frame on before it
// closes, and an early end neither hangs nor loses what was written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "io/read_ahead_source.h"
#include "io/threaded_writer.h"

namespace {

cv::Mat filled(int value) { return cv::Mat(4, 6, CV_8UC3, cv::Scalar::all(value)); }
int value_of(const cv::Mat& frame) { return frame.at<cv::Vec3b>(0, 0)[0]; }

// Reads into one buffer of its own, as a capture may: the frame it hands out
// is overwritten by the next read.
class InPlaceSource : public FrameSource {
 public:
  explicit InPlaceSource(int count) : count_(count), buffer_(filled(0)) {}
  bool is_opened() const override { return true; }
  bool read(cv::Mat& frame) override {
    if (next_ == count_) return false;
    buffer_.setTo(cv::Scalar::all(next_++));
    frame = buffer_;
    return true;
  }
  cv::Size frame_size() const override { return buffer_.size(); }

 private:
  int count_, next_ = 0;
  cv::Mat buffer_;
};

// Keeps what it is given, slowly, and whether it was released.
class SlowRecorder : public FrameWriter {
 public:
  SlowRecorder(std::vector<int>& values, int& releases) : values_(values), releases_(releases) {}
  bool is_opened() const override { return true; }
  void write(const cv::Mat& frame) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    values_.push_back(value_of(frame));
  }
  void release() override { ++releases_; }

 private:
  std::vector<int>& values_;
  int& releases_;
};

// Reads a frame's pixels, says so, then "encodes" until the gate opens, as
// the PIM1 writer converts a frame before it encodes it.
class GatedConverter : public FrameWriter {
 public:
  bool is_opened() const override { return true; }
  void write(const cv::Mat&) override {
    ADD_FAILURE() << "the frame was not written through write_then";
  }
  void write_then(const cv::Mat& frame, double, const std::function<void()>& done) override {
    const int value = value_of(frame);
    done();
    std::unique_lock<std::mutex> lock(mutex_);
    read_.push_back(value);
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void release() override {}

  void open_gate() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits (at most a minute) until `count` frames have been read.
  bool wait_until_read(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return read_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> read_;
  bool open_ = false;
};

// Counts the frames read from it.
class CountingSource : public FrameSource {
 public:
  bool is_opened() const override { return true; }
  bool read(cv::Mat& frame) override {
    frame = filled(reads++ % 200);
    return true;
  }
  cv::Size frame_size() const override { return {6, 4}; }
  std::atomic<int> reads{0};
};

class Unopened : public FrameWriter {
 public:
  bool is_opened() const override { return false; }
  void write(const cv::Mat&) override { ADD_FAILURE() << "a frame reached a writer not opened"; }
  void release() override {}
};

TEST(ReadAheadSource, HandsOutEveryFrameAsItsOwnCopyThenEnds) {
  ReadAheadSource source(std::make_unique<InPlaceSource>(20), 2);
  EXPECT_TRUE(source.is_opened());
  EXPECT_EQ(source.frame_size(), cv::Size(6, 4));
  std::vector<cv::Mat> frames;
  cv::Mat frame;
  while (source.read(frame)) {
    frames.push_back(frame);  // kept, not copied: must not change later
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(source.read(frame));
  ASSERT_EQ(frames.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(value_of(frames[i]), i);
}

TEST(ReadAheadSource, StopsItsReaderWhenTheRunEndsEarly) {
  // The reader is blocked on a full queue when the source goes.
  auto source = std::make_unique<ReadAheadSource>(std::make_unique<InPlaceSource>(1000), 2);
  cv::Mat frame;
  ASSERT_TRUE(source->read(frame));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  source.reset();
  EXPECT_EQ(value_of(frame), 0);
}

TEST(ReadAheadSource, DecodesNoMoreThanItsDepthAhead) {
  for (size_t depth : {1u, 2u}) {
    SCOPED_TRACE(depth);
    auto counting = std::make_unique<CountingSource>();
    CountingSource& inner = *counting;
    ReadAheadSource source(std::move(counting), depth);
    cv::Mat frame;
    ASSERT_TRUE(source.read(frame));
    // The frame held here and `depth` more; a reader that decoded one more
    // while it waited for room would hold a frame beyond the depth.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (inner.reads < static_cast<int>(depth) + 1 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(inner.reads, static_cast<int>(depth) + 1);
  }
}

// Decodes into the frame it is given, as the file source does: counts the
// frames it had to make anew (given none, or one held elsewhere).
class DecodingIntoSource : public FrameSource {
 public:
  explicit DecodingIntoSource(int count) : count_(count) {}
  bool is_opened() const override { return true; }
  bool read(cv::Mat& frame) override {
    if (next_ == count_) return false;
    if (frame.empty()) ++made;
    frame.create(4, 6, CV_8UC3);
    frame.setTo(cv::Scalar::all(next_++));
    return true;
  }
  cv::Size frame_size() const override { return {6, 4}; }
  std::atomic<int> made{0};

 private:
  int count_, next_ = 0;
};

TEST(ReadAheadSource, DecodesIntoTheFramesHandedBackOnceNothingElseHoldsThem) {
  // Every other frame is held elsewhere until after the next read (as a
  // writer holds a frame on its way): it must not be written into while it
  // is; every frame comes back to be decoded into again.
  for (size_t depth : {1u, 2u}) {
    SCOPED_TRACE(depth);
    auto decoding = std::make_unique<DecodingIntoSource>(60);
    DecodingIntoSource& inner = *decoding;
    ReadAheadSource source(std::move(decoding), depth);
    cv::Mat frame, held;
    int held_value = -1;
    for (int i = 0; source.read(frame); ++i) {
      ASSERT_EQ(value_of(frame), i);
      if (!held.empty()) {
        EXPECT_EQ(value_of(held), held_value);
      }
      held.release();
      if (i % 2 == 0) {
        held = frame;
        held_value = i;
      }
    }
    // Those on their way (the queue, the one decoded, the one read here and
    // the one held), not one a frame.
    EXPECT_LE(inner.made, static_cast<int>(depth) + 3);
  }
}

TEST(ThreadedWriter, AKeptFrameIsLetGoOnceReadAndTheFramesInHandAreBounded) {
  auto gated = std::make_unique<GatedConverter>();
  GatedConverter& inner = *gated;
  ThreadedWriter writer(std::move(gated), 0);
  const cv::Mat first = filled(1), second = filled(2), third = filled(3);
  writer.write_kept(first, -1);
  ASSERT_TRUE(inner.wait_until_read(1));
  // Read and still being encoded: the writer holds the pixels no more.
  const auto held_only_here = [&] { return first.u->refcount == 1; };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!held_only_here() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(held_only_here());
  // Its slot is back, so the next frame is taken at once; the one after
  // waits until that one is read, which comes after the encoding.
  writer.write_kept(second, -1);
  auto third_written = std::async(std::launch::async, [&] { writer.write_kept(third, -1); });
  EXPECT_EQ(third_written.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  inner.open_gate();
  third_written.get();
  writer.release();
  EXPECT_TRUE(inner.wait_until_read(3));
}

TEST(ThreadedWriter, ReleaseHandsOnEveryFrameInOrderThenCloses) {
  std::vector<int> values;
  int releases = 0;
  {
    ThreadedWriter writer(std::make_unique<SlowRecorder>(values, releases), 2);
    ASSERT_TRUE(writer.is_opened());
    cv::Mat frame = filled(0);
    for (int i = 0; i < 10; ++i) {
      frame.setTo(cv::Scalar::all(i));
      writer.write(frame);  // then overwritten at once by the caller
    }
    writer.release();
    EXPECT_EQ(values.size(), 10u);
    EXPECT_EQ(releases, 1);
    writer.write(frame);  // after the release: dropped
  }
  EXPECT_EQ(releases, 1);
  ASSERT_EQ(values.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(values[i], i);

  values.clear();
  {
    // Not released by its user: the destructor drains and closes.
    ThreadedWriter writer(std::make_unique<SlowRecorder>(values, releases), 2);
    for (int i = 0; i < 5; ++i) writer.write(filled(i));
  }
  EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(releases, 2);
}

TEST(ThreadedWriter, AWriterNotOpenedDropsItsFrames) {
  ThreadedWriter writer(std::make_unique<Unopened>());
  EXPECT_FALSE(writer.is_opened());
  writer.write(filled(1));
  writer.release();
}

}  // namespace
