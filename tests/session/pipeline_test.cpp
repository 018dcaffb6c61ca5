// The stages a host chooses through a plan: the border's render stage in
// one pass, and the crop's two passes (measure every frame, plan the crop,
// then warp every frame once onto it), driven as the hosts drive them; a
// plan that cannot run, refused.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "session/plan_rules.h"
#include "session/stages/black_border.h"
#include "session/stages/crop_border.h"
#include "tests/support/scene_frames.h"
#include "tests/support/scripted_host.h"

namespace {

std::vector<cv::Mat> gently_shaky_frames(int count) {
  ShakeOptions options;
  options.size = {160, 120};
  options.frames = count;
  options.max_shift = 5;
  return scene_frames(options);
}

int64_t black_pixels(const cv::Mat& frame) {
  cv::Mat grey;
  cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  return static_cast<int64_t>(frame.total()) - cv::countNonZero(grey);
}

double mean_difference(const cv::Mat& a, const cv::Mat& b) {
  const cv::Scalar mean = cv::mean(cv::abs(a - b) + cv::abs(b - a));
  return (mean[0] + mean[1] + mean[2]) / 3;
}

// Counts what the observers are shown.
struct CountingObserver : FrameObserver {
  void observe(const FrameRecord& record) override {
    ++frames;
    if (!record.written.empty()) ++written;
  }
  int frames = 0, written = 0;
};

RunPlan plan_with(Border border) {
  RunPlan plan;
  plan.border = border;
  return plan;
}

TEST(Pipeline, ACropMeasuresEveryFrameThenWarpsEachOnceOntoTheHeldViewWithoutABorder) {
  ScriptedHost host;
  host.frames = gently_shaky_frames(30);
  CountingObserver observer;
  EXPECT_EQ(host.run(plan_with(Border::kCrop), {&observer}), RunEnd::kEndOfInput);

  // The file is chosen once; only the render pass makes files.
  EXPECT_EQ(host.file_dialog_titles.size(), 1u);
  EXPECT_EQ(host.writers_created, (std::vector<std::string>{"original.avi", "adjusted.avi"}));
  EXPECT_EQ(observer.frames, 30);
  EXPECT_EQ(observer.written, 30);
  const RecordedVideo& original = host.file("original.avi");
  const RecordedVideo& adjusted = host.file("adjusted.avi");
  ASSERT_EQ(original.frames.size(), 30u);
  ASSERT_EQ(adjusted.frames.size(), 30u);
  for (size_t i = 0; i < 30; ++i) {
    EXPECT_EQ(cv::norm(original.frames[i], host.frames[i], cv::NORM_INF), 0) << "frame " << i;
    EXPECT_EQ(black_pixels(adjusted.frames[i]), 0) << "frame " << i;
    // The scene stands still: once the view is held, every frame shows it.
    if (i >= 1) {
      EXPECT_LT(mean_difference(adjusted.frames[i], adjusted.frames[1]), 4) << "frame " << i;
    }
  }
  // The input itself moves far more than that.
  EXPECT_GT(mean_difference(host.frames[10], host.frames[1]), 10);
}

TEST(Pipeline, AStopWhileMeasuringEndsTheCropBeforeAnyFileIsMade) {
  ScriptedHost host;
  host.frames = gently_shaky_frames(20);
  host.keys = {{6, 27}};
  EXPECT_EQ(host.run(plan_with(Border::kCrop)), RunEnd::kEscape);
  EXPECT_TRUE(host.writers_created.empty());
  EXPECT_TRUE(host.presented.empty());
}

TEST(Pipeline, TheFillBorderLeavesFewerBlackPixelsThanTheBlackOne) {
  int64_t black[2] = {0, 0};
  for (const Border border : {Border::kBlack, Border::kFill}) {
    ScriptedHost host;
    host.frames = gently_shaky_frames(30);
    EXPECT_EQ(host.run(plan_with(border)), RunEnd::kEndOfInput);
    const RecordedVideo& adjusted = host.file("adjusted.avi");
    ASSERT_EQ(adjusted.frames.size(), 30u);
    for (const cv::Mat& frame : adjusted.frames)
      black[border == Border::kFill] += black_pixels(frame);
  }
  EXPECT_GT(black[0], 1000);
  EXPECT_LT(black[1], black[0] / 4);
}

}  // namespace

namespace {

// Without a rectangle every frame covers, the crop's stage warps each frame
// whole: the border it leaves black is counted as the black border counts
// it, so the report does not say "no border" over a black one.
TEST(Pipeline, ACropWithoutARectangleCountsTheBlackBorderItLeaves) {
  const Frame input{shaky_frames(1)[0]};
  StepResult step;
  step.motion = (cv::Mat_<double>(2, 3) << 1, 0, 12, 0, 1, -8);
  CropBorder crop{CropWindow{}};
  const int64_t left_black = black_pixels(crop.render(input, step));
  EXPECT_GT(left_black, 12 * 120 + 8 * 160 - 12 * 8 - 1);
  EXPECT_EQ(crop.black_pixels(input, step), BlackBorder().black_pixels(input, step));
  EXPECT_NEAR(static_cast<double>(crop.black_pixels(input, step)), static_cast<double>(left_black),
              0.05 * static_cast<double>(left_black));
}

}  // namespace

namespace {

// A plan made without tavrin-cli meets the same rules: a combination that
// cannot run is refused with its line before anything is opened, and the
// combinations that can run are left to run.
TEST(Pipeline, APlanThatCannotRunIsRefusedBeforeAnythingIsOpened) {
  RunPlan camera_crop;
  camera_crop.kind = RunKind::kCamera;
  camera_crop.border = Border::kCrop;
  RunPlan follow_recover;
  follow_recover.follow = follow_recover.recover = true;
  RunPlan latency_alone;
  latency_alone.kind = RunKind::kCamera;
  latency_alone.latency_s = 0.5;
  RunPlan rolling_crop;
  rolling_crop.border = Border::kCrop;
  rolling_crop.rolling_shutter.readout = 0.5;
  const std::pair<RunPlan, std::string> refused[] = {
      {camera_crop, "--border crop needs two passes over a file; a camera gives its frames once"},
      {follow_recover,
       "--follow plans its own path through frames that do not match a reference, so there is "
       "no reference for --recover to hold; it takes no --recover"},
      {latency_alone, "--latency needs --follow"},
      {rolling_crop, "--rolling-shutter does not take --border crop"},
  };
  for (const auto& [plan, line] : refused) {
    EXPECT_EQ(validate(plan), line);
    ScriptedHost host;
    host.frames = gently_shaky_frames(4);
    EXPECT_EQ(host.run(plan), RunEnd::kRefused) << line;
    EXPECT_EQ(host.console(), line + "\n");
    EXPECT_TRUE(host.file_dialog_titles.empty()) << line;
    EXPECT_FALSE(host.camera_opened) << line;
    EXPECT_TRUE(host.writers_created.empty()) << line;
  }

  RunPlan follow_fill;
  follow_fill.follow = true;
  follow_fill.border = Border::kFill;
  RunPlan rolling_follow_fill = follow_fill;
  rolling_follow_fill.rolling_shutter.readout = 0.5;
  RunPlan camera_follow = latency_alone;
  camera_follow.follow = camera_follow.precise = true;
  RunPlan camera_rolling = camera_follow;
  camera_rolling.rolling_shutter.estimate = true;
  for (const RunPlan& plan :
       {RunPlan(), follow_fill, rolling_follow_fill, camera_follow, camera_rolling})
    EXPECT_EQ(validate(plan), "");
}

}  // namespace
