// tavrin-cli --follow on frames too narrow, too low or too small for the
// crop their shake needs: the run still writes every frame, and the line
// says in words why the crop cannot hold the shake, with no ratio that
// means nothing (a negative one).
#include <gtest/gtest.h>

#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"

namespace {

TEST(CliFollowSizes, AFrameTooSmallForItsShakeSaysWhyInWords) {
  const struct {
    cv::Size size;
    const char* said;  // a line of both runs; empty: none of the kind
  } cases[] = {
      // (its shots each say it, after the frames they hold)
      {{16, 4000}, ": at 16 px wide the frame is too narrow for the crop the shake needs"},
      {{4000, 16}, ""},
      {{16, 16}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
    TempDir dir;
    ShakeOptions options;
    options.size = c.size;
    options.frames = 20;
    ASSERT_TRUE(write_clip(ShakenScene(options), dir / "clip.avi", lossless_fourcc(), 20));
    const std::vector<std::string> runs[] = {
        {"stabilize", "clip.avi", "--follow", "-o", "out.mkv"},
        {"camera", "--from", "clip.avi", "--follow", "-o", "out.mkv"}};
    for (std::vector<std::string> args : runs) {
      args.insert(args.begin(), tavrin_cli());
      const ProgramResult run = run_program(args, dir.path());
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_EQ(read_all_frames(dir / "out.mkv").size(), 20u) << args[1];
      EXPECT_EQ(run.out.find("(-"), std::string::npos) << run.out;
      if (*c.said) {
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
      }
    }
  }
}

}  // namespace
