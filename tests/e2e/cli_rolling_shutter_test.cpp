// tavrin-cli stabilize --follow --rolling-shutter on moving cameras whose
// sensor is read row by row (tools/moving_camera.h): with the readout given
// or estimated, the output is as steady and as little bent as the same shake
// through a global shutter; the estimate finds the readout, finds none on a
// global shutter and says when the motion cannot tell it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "tests/e2e/readout_said.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/follow_metrics.h"
#include "tools/moving_camera.h"
#include "tools/shaken_scene.h"

namespace fs = std::filesystem;

namespace {

const cv::Size kSize(640, 360);
constexpr int kFrames = 60;

MovingCameraOptions clip_options(CameraMove move, double readout, int frames = kFrames) {
  MovingCameraOptions options;
  options.size = kSize;
  options.frames = frames;
  options.move = move;
  options.shake_px = 12;
  options.readout = readout;
  return options;
}

struct FollowRun {
  ProgramResult program;
  FollowFigures figures;
  std::vector<cv::Mat> frames;
};

std::vector<cv::Mat> read_frames(const fs::path& path) {
  std::vector<cv::Mat> frames;
  cv::VideoCapture capture(path.string());
  for (cv::Mat frame; capture.read(frame);) frames.push_back(frame.clone());
  return frames;
}

// Writes the clip, stabilizes it with --follow and `extra`, and measures the
// output against the camera's intended path.
FollowRun follow(const MovingCamera& camera, const std::vector<std::string>& extra) {
  TempDir dir;
  EXPECT_TRUE(write_frames(dir / "clip.avi", lossless_fourcc(), camera.options().fps, camera.size(),
                           camera.frames(), [&](int i) { return camera.frame(i); }));
  std::vector<std::string> argv = {tavrin_cli(),    "stabilize", dir / "clip.avi", "-o",
                                   dir / "out.mkv", "--codec",   "ffv1",           "--follow"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  FollowRun run;
  run.program = run_program(argv, dir.path());
  run.frames = read_frames(dir / "out.mkv");
  size_t next = 0;
  run.figures = measure_follow(
      camera, [&](int) { return next < run.frames.size() ? run.frames[next++] : cv::Mat(); });
  return run;
}

double largest_difference(const std::vector<cv::Mat>& a, const std::vector<cv::Mat>& b) {
  EXPECT_EQ(a.size(), b.size());
  double largest = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    largest = std::max(largest, cv::norm(a[i], b[i], cv::NORM_INF));
  return largest;
}

}  // namespace

TEST(CliRollingShutter, LeavesTheJitterAndBendOfTheSameShakeThroughAGlobalShutter) {
  const struct {
    const char* name;
    CameraMove move;
    double readout;
  } cases[] = {{"walk 0.3", CameraMove::kWalk, 0.3},
               {"pan 0.6", CameraMove::kPan, 0.6},
               {"zoom with roll 0.9", CameraMove::kZoom, 0.9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FollowRun global = follow(MovingCamera(clip_options(c.move, 0)), {});
    ASSERT_EQ(global.program.status, 0) << global.program.out << global.program.err;
    const MovingCamera rolling(clip_options(c.move, c.readout));
    // Without the option the wobble stays in: the whole-frame warp cannot
    // take it out.
    const FollowRun plain = follow(rolling, {});
    ASSERT_EQ(plain.program.status, 0) << plain.program.out << plain.program.err;
    EXPECT_GT(plain.figures.residual_px, global.figures.residual_px + 0.08);

    const std::string given = std::to_string(c.readout);
    for (const std::string& option : {given, std::string("auto")}) {
      SCOPED_TRACE(option);
      const FollowRun run = follow(rolling, {"--rolling-shutter", option});
      ASSERT_EQ(run.program.status, 0) << run.program.out << run.program.err;
      EXPECT_EQ(run.frames.size(), static_cast<size_t>(kFrames));
      EXPECT_LE(run.figures.jitter_px, 1.3 * global.figures.jitter_px + 0.03);
      EXPECT_LE(run.figures.residual_px, global.figures.residual_px + 0.05);
      EXPECT_EQ(run.figures.black_frames, 0);
      if (option == "auto") {
        EXPECT_NEAR(said_readout(run.program.out), c.readout, 0.1);
      }
    }
  }
}

TEST(CliRollingShutter, BorderFillPutsTheNeighboursItFillsFromBackToo) {
  const std::vector<std::string> fill = {"--border", "fill"};
  const FollowRun global = follow(MovingCamera(clip_options(CameraMove::kWalk, 0)), fill);
  ASSERT_EQ(global.program.status, 0) << global.program.out << global.program.err;
  const MovingCamera rolling(clip_options(CameraMove::kWalk, 0.8));
  const FollowRun plain = follow(rolling, fill);
  EXPECT_GT(plain.figures.residual_px, global.figures.residual_px + 0.08);
  const FollowRun run = follow(rolling, {"--border", "fill", "--rolling-shutter", "0.8"});
  ASSERT_EQ(run.program.status, 0) << run.program.out << run.program.err;
  EXPECT_EQ(run.frames.size(), static_cast<size_t>(kFrames));
  EXPECT_LE(run.figures.jitter_px, 1.3 * global.figures.jitter_px + 0.03);
  EXPECT_LE(run.figures.residual_px, global.figures.residual_px + 0.05);
  EXPECT_EQ(run.figures.black_frames, 0);
}

TEST(CliRollingShutter, AutoOnAGlobalShutterFindsNoReadoutAndChangesNothing) {
  const MovingCamera camera(clip_options(CameraMove::kWalk, 0));
  const FollowRun plain = follow(camera, {});
  const FollowRun run = follow(camera, {"--rolling-shutter", "auto"});
  ASSERT_EQ(run.program.status, 0) << run.program.out << run.program.err;
  const double readout = said_readout(run.program.out);
  EXPECT_GE(readout, 0) << run.program.out;
  EXPECT_LT(readout, 0.05);
  EXPECT_LE(run.figures.jitter_px, 1.05 * plain.figures.jitter_px + 0.02);
  EXPECT_LE(largest_difference(run.frames, plain.frames), readout == 0 ? 0 : 8);
}

TEST(CliRollingShutter, AStillShotTellsNoReadoutAndStaysAsItWas) {
  // No motion at all: nothing tells the readout, and nothing is bent.
  TempDir dir;
  ShakeOptions options = shake_options({320, 240}, 30, 3, 0);
  options.still = true;
  options.readout = 0.8;
  ASSERT_TRUE(write_clip(ShakenScene(options), dir / "clip.avi", lossless_fourcc(), 30));
  const ProgramResult plain = run_program(
      {tavrin_cli(), "stabilize", dir / "clip.avi", "--follow", "-o", dir / "plain.mkv"},
      dir.path());
  const ProgramResult run =
      run_program({tavrin_cli(), "stabilize", dir / "clip.avi", "--follow", "-o", dir / "rs.mkv",
                   "--rolling-shutter", "auto", "--report", dir / "report"},
                  dir.path());
  ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("rolling shutter: the motion is too small to tell the readout; the "
                         "frames are taken as read at once\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(largest_difference(read_frames(dir / "rs.mkv"), read_frames(dir / "plain.mkv")), 0);
  const std::string summary = read_file(dir / "report/summary.json");
  EXPECT_NE(summary.find("    \"rolling_shutter_estimated\": true,\n"
                         "    \"rolling_shutter_readout\": 0,\n"
                         "    \"rolling_shutter_spread\": null\n"),
            std::string::npos)
      << summary;
}

TEST(CliRollingShutter, AFastPanKeepsItsVerticalsUpright) {
  // A pan of 320 px at 1280 wide over 45 frames: the rows read later have
  // moved on, which leans every vertical by the readout.
  const FollowRun global = follow(MovingCamera(clip_options(CameraMove::kPan, 0, 45)), {});
  const MovingCamera camera(clip_options(CameraMove::kPan, 0.9, 45));
  const FollowRun plain = follow(camera, {});
  const FollowRun run = follow(camera, {"--rolling-shutter", "0.9"});
  ASSERT_EQ(run.program.status, 0) << run.program.out << run.program.err;
  // The distortion is the smallest ratio of the two stretches of a frame's
  // map onto the intended view: a lean makes it less than 1.
  const double lean = 1 - plain.figures.distortion, left = 1 - run.figures.distortion;
  EXPECT_GT(lean, 1 - global.figures.distortion + 0.01);
  EXPECT_LT(left, 0.15 * lean) << "global shutter " << global.figures.distortion;
}
