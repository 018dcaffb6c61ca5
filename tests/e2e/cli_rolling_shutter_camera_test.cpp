// tavrin-cli camera --rolling-shutter, fed from files that stand in for a
// camera whose sensor is read row by row: the run that holds its view and
// camera --follow take the rows' wobble out as the frames come, with the
// readout given or estimated from the first seconds (said when it settles),
// and write every frame, each with its own frame's view.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/follow_metrics.h"
#include "tools/image_compare.h"
#include "tools/moving_camera.h"
#include "tools/shaken_scene.h"
#include "tools/view_error.h"

namespace {

constexpr int kFrames = 90;

struct CameraRun {
  ProgramResult program;
  ViewReport view;
  size_t written = 0;
};

// The camera run on a shaken scene through `extra`, and the view it held.
CameraRun hold(double readout, const std::vector<std::string>& extra) {
  TempDir dir;
  ShakeOptions options = shake_options({640, 480}, kFrames, 5, 8);
  options.readout = readout;
  const ShakenScene scene(options);
  EXPECT_TRUE(write_clip(scene, dir / "camera.avi", lossless_fourcc(), 20));
  EXPECT_TRUE(write_truth_csv(scene, dir / "truth.csv"));
  std::vector<std::string> argv = {tavrin_cli(),       "camera",   "--from",
                                   dir / "camera.avi", "--report", dir / "report"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  CameraRun run;
  run.program = run_program(argv, dir.path());
  std::string error;
  EXPECT_TRUE(measure_view_files(dir / "truth.csv", dir / "report", run.view, &error)) << error;
  run.written = read_all_frames(dir / "adjusted.avi").size();
  EXPECT_EQ(read_all_frames(dir / "original.avi").size(), run.written);
  return run;
}

struct FollowRun {
  ProgramResult program;
  FollowFigures figures;
  size_t written = 0;
};

FollowRun follow(const MovingCamera& camera, const std::vector<std::string>& extra) {
  TempDir dir;
  EXPECT_TRUE(write_frames(dir / "camera.avi", lossless_fourcc(), camera.options().fps,
                           camera.size(), camera.frames(), [&](int i) { return camera.frame(i); }));
  std::vector<std::string> argv = {tavrin_cli(),       "camera",   "--from",
                                   dir / "camera.avi", "--follow", "-o",
                                   dir / "out.mkv",    "--codec",  "ffv1"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  FollowRun run;
  run.program = run_program(argv, dir.path());
  const std::vector<cv::Mat> frames = read_all_frames(dir / "out.mkv");
  run.written = frames.size();
  size_t next = 0;
  run.figures = measure_follow(
      camera, [&](int) { return next < frames.size() ? frames[next++] : cv::Mat(); });
  return run;
}

MovingCamera walk(double readout) {
  MovingCameraOptions options;
  options.size = {640, 360};
  options.frames = 120;
  options.move = CameraMove::kWalk;
  options.shake_px = 12;
  options.readout = readout;
  return MovingCamera(options);
}

// The frame the estimate settled from and the readout it said, or -1s.
std::pair<int, double> said_estimate(const std::string& out) {
  const size_t at = out.find("rolling shutter: from frame ");
  if (at == std::string::npos) return {-1, -1};
  int frame = -1;
  double readout = -1;
  std::sscanf(out.c_str() + at, "rolling shutter: from frame %d: a readout of %lf", &frame,
              &readout);
  return {frame, readout};
}

}  // namespace

TEST(CliRollingShutterCamera, HoldsTheViewFromEachFramesMiddleRow) {
  const CameraRun global = hold(0, {});
  ASSERT_EQ(global.program.status, 0) << global.program.out;
  const CameraRun plain = hold(0.8, {});
  EXPECT_GT(plain.view.mean_px, global.view.mean_px + 0.3);

  const CameraRun given = hold(0.8, {"--rolling-shutter", "0.8"});
  ASSERT_EQ(given.program.status, 0) << given.program.out << given.program.err;
  EXPECT_EQ(given.written, static_cast<size_t>(kFrames));
  EXPECT_EQ(given.view.measured, global.view.measured);
  EXPECT_LE(given.view.mean_px, global.view.mean_px + 0.1);

  // auto: the frames of the first two seconds (40 at 20 per second) tell
  // the readout, and it is said with the frame from which rows are put
  // back; the frames before are taken as read at once.
  const CameraRun estimated = hold(0.8, {"--rolling-shutter", "auto"});
  ASSERT_EQ(estimated.program.status, 0) << estimated.program.out;
  EXPECT_EQ(estimated.written, static_cast<size_t>(kFrames));
  const auto [from, readout] = said_estimate(estimated.program.out);
  EXPECT_EQ(from, 38) << estimated.program.out;
  EXPECT_NEAR(readout, 0.8, 0.1) << estimated.program.out;
}

TEST(CliRollingShutterCamera, FollowTakesTheWobbleOutAsTheFramesCome) {
  const FollowRun global = follow(walk(0), {});
  ASSERT_EQ(global.program.status, 0) << global.program.out;
  const MovingCamera rolling = walk(0.8);
  const FollowRun plain = follow(rolling, {});
  EXPECT_GT(plain.figures.residual_px, global.figures.residual_px + 0.2);

  const FollowRun given = follow(rolling, {"--rolling-shutter", "0.8"});
  ASSERT_EQ(given.program.status, 0) << given.program.out << given.program.err;
  EXPECT_EQ(given.written, 120u);
  EXPECT_EQ(given.figures.black_frames, 0);
  EXPECT_LT(std::abs(given.figures.lag_frames), 0.5);
  EXPECT_LE(given.figures.jitter_px, 1.3 * global.figures.jitter_px + 0.03);
  EXPECT_LE(given.figures.residual_px, global.figures.residual_px + 0.05);

  const FollowRun estimated = follow(rolling, {"--rolling-shutter", "auto"});
  ASSERT_EQ(estimated.program.status, 0) << estimated.program.out;
  EXPECT_EQ(estimated.written, 120u);
  const auto [from, readout] = said_estimate(estimated.program.out);
  EXPECT_EQ(from, 58) << estimated.program.out;
  EXPECT_NEAR(readout, 0.8, 0.1);
  // Half the clip is put back: the wobble left lies between the two.
  EXPECT_LT(estimated.figures.residual_px, plain.figures.residual_px - 0.1);
}
