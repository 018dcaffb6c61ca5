// tavrin-cli --follow --precise on moving cameras (tools/moving_camera.h):
// through a crowd that walks across the view, holding each frame's motion to
// a keyframe leaves less jitter and path error than the plain frame-to-frame
// measure, in the file run and in the camera run; on a clean pan it is no
// worse.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/follow_metrics.h"
#include "tools/moving_camera.h"

namespace fs = std::filesystem;

namespace {

MovingCameraOptions camera_options(CameraMove move, int walkers) {
  MovingCameraOptions options;
  options.size = {640, 360};
  options.frames = 120;
  options.move = move;
  options.walkers = walkers;
  return options;
}

// Stabilizes the camera's clip with `run` (after tavrin-cli, the clip's path
// and the output's in place of @IN@ and @OUT@) and measures the output.
FollowFigures measured(const MovingCamera& camera, std::vector<std::string> run) {
  TempDir dir;
  EXPECT_TRUE(write_frames(dir / "clip.avi", lossless_fourcc(), camera.options().fps, camera.size(),
                           camera.frames(), [&](int i) { return camera.frame(i); }));
  for (std::string& arg : run) {
    if (arg == "@IN@") arg = dir / "clip.avi";
    if (arg == "@OUT@") arg = dir / "out.mkv";
  }
  run.insert(run.begin(), tavrin_cli());
  const ProgramResult result = run_program(run, dir.path());
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  cv::VideoCapture capture(dir / "out.mkv");
  EXPECT_EQ(static_cast<int>(capture.get(cv::CAP_PROP_FRAME_COUNT)), camera.frames());
  return measure_follow(camera, [&](int) {
    cv::Mat frame;
    capture.read(frame);
    return frame;
  });
}

const std::vector<std::string> kFileRun = {"stabilize", "@IN@",    "--follow", "-o",
                                           "@OUT@",     "--codec", "ffv1"};
const std::vector<std::string> kCameraRun = {"camera", "--from", "@IN@",    "--follow",
                                             "-o",     "@OUT@",  "--codec", "ffv1"};

std::vector<std::string> with_precise(std::vector<std::string> run) {
  run.push_back("--precise");
  return run;
}

TEST(CliFollowPrecise, ACrowdUnderAWalkingCameraLeavesLessJitterAndPathError) {
  const MovingCamera camera(camera_options(CameraMove::kWalk, 40));
  for (const auto& run : {kFileRun, kCameraRun}) {
    const FollowFigures plain = measured(camera, run);
    const FollowFigures precise = measured(camera, with_precise(run));
    EXPECT_LT(precise.jitter_px, 0.95 * plain.jitter_px) << run[0];
    EXPECT_LT(precise.path_px, plain.path_px) << run[0];
    EXPECT_EQ(precise.black_frames, 0) << run[0];
  }
}

TEST(CliFollowPrecise, ACleanPanIsNoWorse) {
  const MovingCamera camera(camera_options(CameraMove::kPan, 0));
  const FollowFigures plain = measured(camera, kFileRun);
  const FollowFigures precise = measured(camera, with_precise(kFileRun));
  EXPECT_LT(precise.jitter_px, 1.05 * plain.jitter_px);
  EXPECT_LT(precise.path_px, 1.05 * plain.path_px);
}

}  // namespace
