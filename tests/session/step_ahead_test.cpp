// The dialog's file run takes each frame's step during the key wait before
// it, as if no key will come, and takes it again when one came. Every run
// here goes once stepped in turn and once stepped ahead: the files, the
// pictures, the windows, the console and the end must be the same. Every
// rewind here is checked against a deep copy of its checkpoint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "tests/support/scene_frames.h"
#include "tests/support/scripted_host.h"

namespace {

// Set before main(), so before the run first reads it.
[[maybe_unused]] const bool kRewindChecked = setenv("TAVRIN_CHECK_REWIND", "1", 1) == 0;

// Says, with the read after frame `at`, that a damaged frame was skipped.
class NoticeSource : public MemorySource {
 public:
  NoticeSource(std::vector<cv::Mat> frames, int at) : MemorySource(std::move(frames)), at_(at) {}
  bool read(cv::Mat& frame) override {
    if (reads_++ == at_) notice_ = "1 damaged frame skipped";
    return MemorySource::read(frame);
  }
  std::string take_notice() override { return std::exchange(notice_, {}); }

 private:
  int at_, reads_ = 0;
  std::string notice_;
};

class NoticeHost : public ScriptedHost {
 public:
  int notice_at = -1;
  std::unique_ptr<FrameSource> file_source(const std::string&) override {
    return std::make_unique<NoticeSource>(frames, notice_at);
  }
};

struct Scenario {
  const char* name;
  RunKind kind;
  std::vector<cv::Mat> frames;
  std::map<int, int> keys;  // wait -> key
  int notice_at = -1;
};

struct Outcome {
  RunEnd end;
  std::string console, errors;
  NoticeHost host;
};

void run(const Scenario& scenario, bool ahead, Outcome& outcome) {
  NoticeHost& host = outcome.host;
  host.frames = scenario.frames;
  host.keys = scenario.keys;
  host.notice_at = scenario.notice_at;
  host.step_ahead = ahead;
  outcome.end = host.run(scenario.kind);
  outcome.console = host.console();
  outcome.errors = host.errors();
}

bool same_images(const std::vector<cv::Mat>& a, const std::vector<cv::Mat>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].size() != b[i].size() || a[i].type() != b[i].type() || cv::norm(a[i], b[i]) != 0)
      return false;
  return true;
}

std::vector<Scenario> scenarios() {
  ShakeOptions jolts;
  jolts.size = {320, 240};
  jolts.frames = 40;
  jolts.walkers = 2;
  jolts.jolts = 0.3;
  jolts.max_shift = 30;
  jolts.max_angle = 3;

  std::vector<cv::Mat> resized = shaky_frames(12);
  cv::resize(resized[7], resized[7], {120, 90});
  std::vector<cv::Mat> refused = shaky_frames(10);
  refused[6].convertTo(refused[6], CV_32FC3);  // the tracker refuses it: the step throws
  ShakeOptions dark;
  dark.size = {160, 120};
  dark.frames = 24;
  dark.black = {9, 10, 11, 12, 13, 14, 15};

  return {
      {"no keys", RunKind::kFile, shaky_frames(20), {}},
      {"c, n, r and n again",
       RunKind::kFile,
       shaky_frames(20),
       {{2, 'c'}, {4, 'n'}, {5, 'n'}, {7, 'r'}, {8, 'c'}, {9, 'n'}}},
      {"escape", RunKind::kFile, shaky_frames(20), {{6, 27}}},
      {"escape at the first wait", RunKind::kFile, shaky_frames(20), {{0, 27}}},
      {"jolts lose features", RunKind::kFile, scene_frames(jolts), {{12, 'r'}}},
      {"black frames end the run", RunKind::kFile, scene_frames(dark), {}},
      {"a frame of another size", RunKind::kFile, resized, {}},
      {"a step that throws", RunKind::kFile, refused, {}},
      {"a key at the throwing step", RunKind::kFile, refused, {{5, 'n'}}},
      {"a notice with the frame read ahead", RunKind::kFile, shaky_frames(12), {}, 4},
      {"a notice and a key", RunKind::kFile, shaky_frames(12), {{3, 'r'}}, 4},
      {"a notice and escape", RunKind::kFile, shaky_frames(12), {{3, 27}}, 4},
      {"camera run", RunKind::kCamera, scene_frames(jolts), {{3, 'n'}, {6, 'c'}}},
  };
}

TEST(StepAhead, DoesWhatTheStepInTurnDoes) {
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    Outcome in_turn, ahead;
    run(scenario, false, in_turn);
    run(scenario, true, ahead);
    EXPECT_EQ(ahead.end, in_turn.end);
    EXPECT_EQ(ahead.console, in_turn.console);
    EXPECT_EQ(ahead.errors, in_turn.errors);
    for (const char* name : {"original.avi", "adjusted.avi"}) {
      ASSERT_EQ(ahead.host.files.count(name), in_turn.host.files.count(name)) << name;
      if (!in_turn.host.files.count(name)) continue;
      EXPECT_TRUE(same_images(ahead.host.file(name).frames, in_turn.host.file(name).frames))
          << name;
      EXPECT_TRUE(ahead.host.file(name).released) << name;
    }
    EXPECT_TRUE(same_images(ahead.host.presented, in_turn.host.presented));
    ASSERT_EQ(ahead.host.shown.size(), in_turn.host.shown.size());
    for (size_t i = 0; i < in_turn.host.shown.size(); ++i) {
      EXPECT_EQ(ahead.host.shown[i].first, in_turn.host.shown[i].first);
      EXPECT_EQ(cv::norm(ahead.host.shown[i].second, in_turn.host.shown[i].second), 0) << i;
    }
  }
}

// The scenarios above are worth comparing only if they reach what they name.
TEST(StepAhead, ScenariosReachWhatTheyName) {
  std::map<std::string, Outcome> outcomes;
  for (const Scenario& scenario : scenarios()) run(scenario, true, outcomes[scenario.name]);
  const auto console = [&](const char* name) { return outcomes.at(name).console; };
  EXPECT_NE(console("jolts lose features").find("erase a bad feature"), std::string::npos);
  EXPECT_EQ(outcomes.at("black frames end the run").end, RunEnd::kFailure);
  EXPECT_NE(console("a frame of another size").find("frame size changed"), std::string::npos);
  EXPECT_EQ(console("a step that throws").rfind("the run failed: ", 0), 0u)
      << console("a step that throws");
  EXPECT_EQ(console("a notice with the frame read ahead"), "1 damaged frame skipped\n");
  EXPECT_EQ(outcomes.at("escape").end, RunEnd::kEscape);
  EXPECT_EQ(outcomes.at("escape").host.file("adjusted.avi").frames.size(), 7u);
  EXPECT_EQ(console("a notice and escape"), "");
}

}  // namespace
