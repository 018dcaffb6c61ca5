// A run given its frames through an input stage that needs the frame after
// each one: every frame is written a step late, as read, with its own index
// and time stamp, and the frames still held at the end of the input or at a
// stop are written before the run is given its end.
#include "session/stages/prepared_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Writes each frame it is given at once, and ends when given none or a stop.
class EchoRun : public SteppedRun {
 public:
  explicit EchoRun(std::vector<int>* given) : given_(given) {}
  StepResult step(const Frame* frame, RunCommand command) override {
    StepResult result;
    if (!frame || command == RunCommand::kStop) {
      result.end = command == RunCommand::kStop ? RunEnd::kEscape : RunEnd::kEndOfInput;
      return result;
    }
    given_->push_back(frame->pixels.at<uchar>(0, 0));
    result.original = frame->pixels;
    result.adjusted = frame->pixels;
    return result;
  }

 private:
  std::vector<int>* given_;
};

// Each frame made from the one as read and the next: its value plus 100.
class NextFrameStage : public InputStage {
 public:
  cv::Mat prepare(const Frame& frame) override { return frame.pixels + 100; }
  bool needs_next_frame() const override { return true; }
  void see(const Frame& frame) override { seen.push_back(frame.index); }
  std::vector<long> seen;
};

Frame frame_of(long index) {
  return {cv::Mat(2, 2, CV_8UC1, cv::Scalar(static_cast<int>(index))), index, 0.04 * index};
}

// What a step wrote: the frame's index, its time, its pixel as read.
struct Written {
  long index;
  double time_s;
  int read_value;
  bool ended;
};

std::vector<Written> run_steps(const std::vector<std::pair<std::optional<long>, RunCommand>>& steps,
                               std::vector<int>& given) {
  auto input = std::make_shared<NextFrameStage>();
  std::unique_ptr<SteppedRun> run = with_input_stage(std::make_unique<EchoRun>(&given), input);
  std::vector<Written> written;
  for (const auto& [index, command] : steps) {
    const Frame frame = index ? frame_of(*index) : Frame();
    const StepResult result = run->step(index ? &frame : nullptr, command);
    EXPECT_TRUE(result.held_back || result.end);
    written.push_back({result.written_index, result.written_time_s,
                       result.original.empty() ? -1 : result.original.at<uchar>(0, 0),
                       result.end.has_value()});
    if (result.end) break;
  }
  return written;
}

TEST(OneFrameLate, WritesEachFrameAsReadWithItsIndexAndTimeAStepLate) {
  std::vector<int> given;
  const std::vector<Written> written = run_steps({{0, RunCommand::kNone},
                                                  {1, RunCommand::kNone},
                                                  {2, RunCommand::kNone},
                                                  {std::nullopt, RunCommand::kNone},
                                                  {std::nullopt, RunCommand::kNone}},
                                                 given);
  ASSERT_EQ(written.size(), 5u);
  EXPECT_EQ(written[0].index, -1);  // the first frame waits for the second
  for (long k = 0; k < 3; ++k) {
    EXPECT_EQ(written[k + 1].index, k);
    EXPECT_DOUBLE_EQ(written[k + 1].time_s, 0.04 * k);
    EXPECT_EQ(written[k + 1].read_value, k);  // the file gets the frame as read
    EXPECT_FALSE(written[k + 1].ended);
  }
  EXPECT_TRUE(written[4].ended);
  EXPECT_EQ(given, (std::vector<int>{100, 101, 102}));  // the run measures the frames made
}

TEST(OneFrameLate, AStopWritesTheFrameHeldBeforeTheRunEnds) {
  std::vector<int> given;
  const std::vector<Written> written = run_steps({{0, RunCommand::kNone},
                                                  {1, RunCommand::kNone},
                                                  {2, RunCommand::kStop},
                                                  {std::nullopt, RunCommand::kNone}},
                                                 given);
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[2].index, 1);
  EXPECT_DOUBLE_EQ(written[2].time_s, 0.04);
  EXPECT_FALSE(written[2].ended);
  EXPECT_TRUE(written[3].ended);
  EXPECT_EQ(given, (std::vector<int>{100, 101}));  // the frame of the stop is not looked at
}

}  // namespace
