// The overlapped headless I/O against the serial one: the same clip through
// both gives the same frames in both files and the same console lines, at the
// end of the input, at a failure exit and at a stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <sstream>

#include "cli/headless_host.h"
#include "tools/clip_writer.h"
#include "tools/shaken_scene.h"

namespace fs = std::filesystem;

namespace {

// The headless host with its console caught and, when asked, an Escape after
// the given number of key waits.
class CaughtHost : public HeadlessHost {
 public:
  CaughtHost(HeadlessOptions options, int escape_after)
      : HeadlessHost(std::move(options)), escape_after_(escape_after) {}
  RunCommand answer(KeyWait wait) override {
    if (wait == KeyWait::kFrame && escape_after_ > 0 && ++waits_ >= escape_after_)
      return RunCommand::kStop;
    return HeadlessHost::answer(wait);
  }
  std::ostream& out() override { return console; }
  std::ostringstream console;

 private:
  int escape_after_, waits_ = 0;
};

struct RunResult {
  RunEnd end;
  std::string console;
};

RunResult run_in(const std::string& input, const fs::path& dir, bool overlap, int escape_after) {
  fs::create_directories(dir);
  HeadlessOptions options;
  options.input = input;
  options.output_dir = dir.string();
  options.overlap_io = overlap;
  CaughtHost host(options, escape_after);
  const RunEnd end = host.run(RunKind::kFile);
  return {end, host.console.str()};
}

std::vector<cv::Mat> decode(const fs::path& path) {
  cv::VideoCapture capture(path.string(), cv::CAP_FFMPEG);
  std::vector<cv::Mat> frames;
  cv::Mat frame;
  while (capture.read(frame) && !frame.empty()) frames.push_back(frame.clone());
  return frames;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

class OverlapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tavrin-io-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(OverlapTest, FilesAndConsoleMatchTheSerialPath) {
  ShakeOptions shake;
  shake.frames = 30;
  shake.movers = 2;
  const ShakenScene scene(shake);
  const std::string clip = (dir_ / "shaky.avi").string();
  ASSERT_TRUE(write_clip(scene, clip, lossless_fourcc(), 20.0));
  // From frame 12 on the picture is flat grey: the features drift off and are
  // erased, and at frame 13 no transform is found, so the run ends on a
  // failure exit after 13 frames, with console lines.
  const std::string failing = (dir_ / "failing.avi").string();
  ASSERT_TRUE(write_frames(failing, lossless_fourcc(), 20.0, scene.size(), 20, [&](int i) {
    return i < 12 ? scene.frame(i) : cv::Mat(scene.size(), CV_8UC3, cv::Scalar::all(128));
  }));

  const struct Case {
    const char* name;
    std::string clip;
    int escape_after;
    RunEnd end;
    size_t frames;
  } cases[] = {
      {"end of input", clip, 0, RunEnd::kEndOfInput, 30},
      {"failure exit", failing, 0, RunEnd::kFailure, 13},
      {"stop", clip, 7, RunEnd::kEscape, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path serial_dir = dir_ / (std::string(c.name) + " serial");
    const fs::path overlap_dir = dir_ / (std::string(c.name) + " overlap");
    const RunResult serial = run_in(c.clip, serial_dir, false, c.escape_after);
    const RunResult overlap = run_in(c.clip, overlap_dir, true, c.escape_after);
    EXPECT_EQ(serial.end, c.end);
    EXPECT_EQ(overlap.end, c.end);
    EXPECT_EQ(overlap.console, serial.console);
    if (c.end == RunEnd::kFailure) {
      EXPECT_NE(serial.console, "");
    }
    for (const char* name : {"original.avi", "adjusted.avi"}) {
      SCOPED_TRACE(name);
      const std::vector<cv::Mat> expected = decode(serial_dir / name);
      const std::vector<cv::Mat> got = decode(overlap_dir / name);
      EXPECT_EQ(expected.size(), c.frames);
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(same_pixels(got[i], expected[i])) << "frame " << i;
    }
  }
}

}  // namespace
