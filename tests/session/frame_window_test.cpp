// The window of frames around the run's: every frame in order, the frames
// behind and ahead as they were read, and the frame let go at the back read
// into again at the front, not one new buffer a frame.
#include "session/stages/frame_window.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

int value_of(const cv::Mat& frame) { return frame.at<cv::Vec3b>(0, 0)[0]; }

// Decodes into the frame it is given, as the file source does, and counts
// the frames it had to make anew.
class DecodingIntoSource : public FrameSource {
 public:
  DecodingIntoSource(int count, int& made) : count_(count), made_(made) {}
  bool is_opened() const override { return true; }
  bool read(cv::Mat& frame) override {
    if (next_ == count_) return false;
    if (frame.empty()) ++made_;
    frame.create(4, 6, CV_8UC3);
    frame.setTo(cv::Scalar::all(next_++));
    return true;
  }
  cv::Size frame_size() const override { return {6, 4}; }

 private:
  int count_, next_ = 0;
  int& made_;
};

TEST(FrameWindow, HoldsTheFramesAroundTheRunsAndReadsIntoTheOnesItLetsGo) {
  int made = 0;
  auto window = std::make_shared<FrameWindow>(2, 3);
  window->attach(std::make_unique<DecodingIntoSource>(50, made));
  std::unique_ptr<FrameSource> source = FrameWindow::windowed_source(window);
  cv::Mat frame;
  int count = 0;
  for (long i = 0; source->read(frame); ++i, ++count) {
    ASSERT_EQ(value_of(frame), i);
    for (long around = i - 2; around <= i + 3; ++around) {
      const cv::Mat* held = window->frame(around);
      if (around < 0 || around >= 50) {
        EXPECT_EQ(held, nullptr) << i << " " << around;
        continue;
      }
      ASSERT_NE(held, nullptr) << i << " " << around;
      EXPECT_EQ(value_of(*held), around) << i;
    }
  }
  EXPECT_EQ(count, 50);
  // The window's six frames, the one the run holds and the one let go.
  EXPECT_LE(made, 8);
}

}  // namespace
