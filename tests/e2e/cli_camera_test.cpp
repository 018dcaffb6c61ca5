// tavrin-cli camera: the no-camera path for real (these machines have no
// camera), and the camera run fed from a video file, also with --follow.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "tests/e2e/phone_clip.h"
#include "tests/support/fifo_camera.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/follow_metrics.h"
#include "tools/image_compare.h"
#include "tools/moving_camera.h"
#include "tools/shaken_scene.h"
#include "tools/squares_clip.h"

namespace {

namespace fs = std::filesystem;

TEST(CliCamera, WithoutACameraPrintsOneLineOnStandardErrorAndCreatesNoFile) {
  if (fs::exists("/dev/video0")) GTEST_SKIP() << "this machine has a camera";
  TempDir dir;
  const ProgramResult run =
      run_program({tavrin_cli(), "camera"}, dir.path(), {{"TAVRIN_CAMERA", ""}});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "Could not initialize capturing...\n");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CliCamera, AVideoFileStandsInForTheCamera) {
  TempDir dir;
  SquaresClip clip = squares_in_quadrants({320, 240}, 2);
  clip.jumping = {0, 1, 2, 3, 4, 5, 6, 7};
  ASSERT_TRUE(write_frames(dir / "camera.avi", lossless_fourcc(), 20, clip.size, clip.frames,
                           [&](int i) { return clip.frame(i); }));
  // Through --from, and through TAVRIN_CAMERA.
  const std::vector<std::pair<std::vector<std::string>, std::string>> ways = {
      {{tavrin_cli(), "camera", "--from", dir / "camera.avi"}, ""},
      {{tavrin_cli(), "camera"}, dir / "camera.avi"},
  };
  for (const auto& [argv, camera] : ways) {
    const ProgramResult run = run_program(argv, dir.path(), {{"TAVRIN_CAMERA", camera}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "cannot get the transform matrix!!\n\n");
    // The frame whose estimate failed is in neither file.
    EXPECT_EQ(read_all_frames(dir / "original.avi").size(), 9u);
    EXPECT_EQ(read_all_frames(dir / "adjusted.avi").size(), 9u);
  }
}

}  // namespace

namespace {

TEST(CliCamera, CtrlCEndsARunLikeEscapeWithPlayableFiles) {
  TempDir dir;
  ShakeOptions options;
  options.size = {320, 240};
  options.frames = 600;
  const ShakenScene scene(options);

  // The camera run ends on Ctrl-C as usual (0); a file run that was cut
  // short says so (130). Each reads a pipe that gives frames until the run
  // lets it go, so the signal always comes before the end of the input.
  const std::vector<std::pair<std::vector<std::string>, int>> runs = {
      {{"camera", "--from"}, 0},
      {{"camera", "--follow", "--from"}, 0},
      {{"stabilize"}, 130},
  };
  for (const auto& [words, status] : runs) {
    std::vector<std::string> argv = {tavrin_cli()};
    argv.insert(argv.end(), words.begin(), words.end());
    fs::remove(dir / "adjusted.avi");
    fs::remove(dir / "clip.y4m");
    FifoCamera clip(dir / "clip.y4m", scene.size(), 20,
                    [&](int i) { return scene.frame(i % scene.frames()); });
    argv.push_back(clip.path());
    SCOPED_TRACE(words.front() + " " + words[1 % words.size()]);
    StartedProgram run(argv, dir.path());
    // Interrupt once the run is under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    std::error_code error;
    bool under_way = false;
    while (!under_way && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      under_way = fs::file_size(dir / "adjusted.avi", error) > 50000 && !error;
    }
    run.send_signal(SIGINT);
    EXPECT_TRUE(under_way) << "adjusted.avi did not grow";
    const ProgramResult result = run.wait();
    const size_t original = read_all_frames(dir / "original.avi").size();

    EXPECT_EQ(result.status, status) << result.err;
    EXPECT_TRUE(clip.cut_off()) << "the run went to the end of its input";
    EXPECT_GT(original, 0u);
    EXPECT_EQ(read_all_frames(dir / "adjusted.avi").size(), original);
  }
}

}  // namespace

namespace {

// A camera's frames come when they come: -o writes each at the time the
// camera gave it, counted from the first (a stand-in file of frames 1/30
// and 1/20 s long in turn gives its time stamps as a camera would).
TEST(CliCamera, OutputKeepsTheCamerasFrameTimes) {
  TempDir dir;
  const ShakenScene scene(shake_options({320, 240}, 40, 21, 10));
  const std::string camera = phone_clip(dir, scene, variable_rate({20, 30}, 600));
  ASSERT_FALSE(camera.empty());
  // With --follow too, whose frames are written a latency after they came.
  for (const bool follow : {false, true}) {
    std::vector<std::string> argv = {tavrin_cli(), "camera", "--from",
                                     camera,       "-o",     dir / "out.mp4"};
    if (follow) argv.insert(argv.end(), {"--follow", "--latency", "0.5"});
    const ProgramResult run = run_program(argv, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> in = frame_times(camera), out = frame_times(dir / "out.mp4");
    ASSERT_EQ(in.size(), 40u);
    ASSERT_EQ(out.size(), in.size()) << run.out;
    // Within a tick of either time line (probes print microseconds).
    const double tick = stream_tick(camera, "v:0") + stream_tick(dir / "out.mp4", "v:0") + 1e-6;
    for (size_t i = 0; i < in.size(); ++i)
      EXPECT_NEAR(out[i] - out[0], in[i] - in[0], tick) << i << (follow ? " (--follow)" : "");
  }
}

}  // namespace

namespace {

// camera --follow from a file standing in for a panning camera: the first
// line says the latency, every frame is written, steadied, with no black
// pixel, and each shows its own frame's view.
TEST(CliCamera, FollowSaysItsLatencyAndWritesEveryFrameSteadied) {
  TempDir dir;
  MovingCameraOptions options;
  options.size = {320, 180};
  options.frames = 90;
  options.move = CameraMove::kPan;
  const MovingCamera camera(options);
  ASSERT_TRUE(write_frames(dir / "pan.avi", lossless_fourcc(), 30, camera.size(), camera.frames(),
                           [&](int i) { return camera.frame(i); }));
  const ProgramResult run = run_program({tavrin_cli(), "camera", "--from", dir / "pan.avi",
                                         "--follow", "-o", dir / "out.mkv", "--codec", "ffv1"},
                                        dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
            "follow: the camera's path is planned 1.00 s ahead (30 frames at 30.00 frames per "
            "second): each frame is written once the 30 frames after it are read\n");
  EXPECT_NE(run.out.find("chosen from the shake"), std::string::npos) << run.out;
  const std::vector<cv::Mat> written = read_all_frames(dir / "out.mkv");
  ASSERT_EQ(written.size(), 90u);
  size_t i = 0;
  const FollowFigures seen =
      measure_follow(camera, [&](int) { return i < written.size() ? written[i++] : cv::Mat(); });
  EXPECT_EQ(seen.black_frames, 0);
  EXPECT_LT(std::abs(seen.lag_frames), 0.5);
  EXPECT_LT(seen.jitter_px, input_figures(camera).jitter_px / 3);
}

}  // namespace
