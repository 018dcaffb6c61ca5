// The read-ahead and encoder threads every host's runs are given: a run
// whose sources decode ahead and whose writers encode on threads of their
// own writes the same frames and says the same lines as one that reads and
// writes in step, in one pass and in both passes of a run of two (whose
// render pass reads ahead while the path is planned, and through a window
// of frames around each one under --follow's fill).
#include <gtest/gtest.h>

#include "tests/support/scripted_host.h"
#include "tools/moving_camera.h"

namespace {

struct Outcome {
  RunEnd end = RunEnd::kFailure;
  std::string console;
  std::map<std::string, RecordedVideo> files;
};

Outcome run_with(const RunPlan& plan, const std::vector<cv::Mat>& frames, bool overlaps) {
  ScriptedHost host;
  host.frames = frames;
  host.overlaps_io = overlaps;
  Outcome outcome;
  outcome.end = host.run(plan);
  outcome.console = host.console();
  outcome.files = host.files;
  return outcome;
}

bool same_frames(const std::vector<cv::Mat>& a, const std::vector<cv::Mat>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].size() != b[i].size() || cv::norm(a[i], b[i], cv::NORM_INF) != 0) return false;
  return true;
}

TEST(OverlappedIo, WritesTheFramesAndSaysTheLinesOfARunInStep) {
  MovingCameraOptions options;
  options.size = {320, 180};
  options.frames = 45;
  const MovingCamera camera(options);
  std::vector<cv::Mat> frames;
  for (int i = 0; i < camera.frames(); ++i) frames.push_back(camera.frame(i));

  struct Case {
    const char* name;
    RunKind kind;
    Border border;
    bool follow;
  };
  const Case cases[] = {
      {"file", RunKind::kFile, Border::kBlack, false},
      {"camera", RunKind::kCamera, Border::kBlack, false},
      {"crop", RunKind::kFile, Border::kCrop, false},
      {"follow", RunKind::kFile, Border::kBlack, true},
      {"follow fill", RunKind::kFile, Border::kFill, true},
  };
  for (const Case& c : cases) {
    RunPlan plan;
    plan.kind = c.kind;
    plan.border = c.border;
    plan.follow = c.follow;
    const Outcome in_step = run_with(plan, frames, false);
    const Outcome overlapped = run_with(plan, frames, true);
    EXPECT_EQ(in_step.end, RunEnd::kEndOfInput) << c.name;
    EXPECT_EQ(overlapped.end, in_step.end) << c.name;
    EXPECT_EQ(overlapped.console, in_step.console) << c.name;
    for (const char* name : {"original.avi", "adjusted.avi"}) {
      ASSERT_TRUE(overlapped.files.count(name)) << c.name << " " << name;
      const RecordedVideo& file = overlapped.files.at(name);
      EXPECT_TRUE(file.released) << c.name << " " << name;
      EXPECT_EQ(file.frames.size(), frames.size()) << c.name << " " << name;
      EXPECT_TRUE(same_frames(file.frames, in_step.files.at(name).frames)) << c.name << " " << name;
    }
  }
}

}  // namespace
