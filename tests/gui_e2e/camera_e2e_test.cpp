// "OpenCamera" in the real "tavrin" on a virtual display: without a camera,
// with TAVRIN_CAMERA naming a generated clip that stands in for one, driven
// by real key presses in "original", and with that clip one of the run's own
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/core.hpp>

#include "res/resource.h"
#include "tests/gui_e2e/gui_support.h"
#include "tests/gui_e2e/x_session.h"
#include "tests/support/fifo_camera.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/squares_clip.h"

namespace fs = std::filesystem;

namespace {

const std::string kNoCamera = "Could not initialize capturing...\n";
const std::string kNoTransform = "cannot get the transform matrix!!\n\n";

TEST(CameraE2E, WithoutACameraTheLineOnStandardErrorAndAMessageBox) {
  if (fs::exists("/dev/video0")) GTEST_SKIP() << "this machine has a camera";
  XSession x;
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  Tavrin tavrin(x, dir.path());
  const Started s = wait_for_dialog(x);
  ASSERT_FALSE(s.dialog.empty());
  ASSERT_FALSE(s.console.empty());

  // Twice: the first run leaves the dialog ready for the next.
  const cv::Point open_camera = centre(control_rect(IDD_TAVRIN_DIALOG, kOpenCamera));
  x.click(s.dialog, open_camera);
  ASSERT_TRUE(wait_for_file_text(dir.path() / ".tavrin.err", kNoCamera, kStateTimeoutS));
  // The line also shows in a message box over the dialog, which leaves the
  // dialog usable.
  const std::string box = x.find_window("^Tavrin - no camera$");
  ASSERT_FALSE(box.empty());
  x.screenshot(shot_path("no_camera_box.png"));
  EXPECT_TRUE((x.window_rect(box) & x.window_rect(s.dialog)).area() > 0);
  x.click(s.dialog, open_camera);
  ASSERT_TRUE(
      wait_for_file_text(dir.path() / ".tavrin.err", kNoCamera + kNoCamera, kStateTimeoutS));
  EXPECT_TRUE(x.find_window("^original$", 1).empty());
  EXPECT_FALSE(fs::exists(dir / "original.avi"));
  EXPECT_FALSE(fs::exists(dir / "adjusted.avi"));
  // Standard error shows in the console as well (a moment after it is
  // echoed to the old standard error).
  EXPECT_TRUE(wait_for_console(x, s.console, kNoCamera + kNoCamera, kStateTimeoutS));
  EXPECT_EQ(console_text(x, s.console), kNoCamera + kNoCamera);

  x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kStop)));
  EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
  EXPECT_EQ(tavrin.err(), kNoCamera + kNoCamera);
  EXPECT_EQ(tavrin.out(), "");
}

TEST(CameraE2E, NightModeAndEscapeInOriginalWithAClipForCamera) {
  XSession x;
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  // Still squares that all jump at frame 3: that estimate fails, the frame
  // is dropped and the run detects anew. The camera gives frames until the
  // run lets it go, so the keys come before its end however slow the test.
  SquaresClip clip = squares_in_quadrants({320, 240}, 2);
  clip.jump_frame = 3;
  for (int i = 0; i < static_cast<int>(clip.squares.size()); ++i) clip.jumping.push_back(i);
  FifoCamera camera(dir / "camera.y4m", clip.size, 10, [&](int i) { return clip.frame(i); });

  Tavrin tavrin(x, dir.path(), {{"TAVRIN_CAMERA", camera.path()}});
  const Started s = wait_for_dialog(x);
  ASSERT_FALSE(s.dialog.empty());
  ASSERT_FALSE(s.console.empty());
  x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kOpenCamera)));
  const std::string original = x.find_window("^original$");
  ASSERT_FALSE(original.empty());
  x.move_window(original, 1000, 0);
  // Past the failed estimate, 'n' turns night mode on and 'r' asks for a new
  // detection: that detection frame is black in "adjusted.avi".
  ASSERT_TRUE(wait_for_console(x, s.console, kNoTransform, kStateTimeoutS));
  x.key(original, "n r");
  x.key(original, "Escape");

  const int n = wait_for_closed_outputs(dir, kStateTimeoutS);
  ASSERT_GT(n, 5);
  EXPECT_TRUE(camera.cut_off()) << "the run went to the end of the camera's frames";
  const auto written = read_all_frames(dir / "original.avi");
  const auto adjusted = read_all_frames(dir / "adjusted.avi");
  ASSERT_EQ(written.size(), static_cast<size_t>(n));
  ASSERT_EQ(adjusted.size(), static_cast<size_t>(n));
  int black_frames = 0;
  for (int i = 0; i < n; ++i) {
    EXPECT_FALSE(black(written[i])) << "original.avi frame " << i;
    black_frames += black(adjusted[i]);
  }
  EXPECT_FALSE(black(adjusted[0]));
  EXPECT_EQ(black_frames, 1);

  // The console showed the run's one line, and where its files are (a line
  // written once the files are closed).
  EXPECT_TRUE(wait_for_console(x, s.console, closing_line(dir.path()), kStateTimeoutS));
  EXPECT_EQ(console_text(x, s.console), kNoTransform + closing_line(dir.path()));
  EXPECT_TRUE(tavrin.running());
  x.key(s.dialog, "Escape");
  EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
  EXPECT_EQ(tavrin.err(), "");
}

TEST(CameraE2E, AClipForCameraThatIsAnOutputIsRefusedAsByTavrinCli) {
  XSession x;
  ASSERT_TRUE(x.ready()) << "no virtual display";
  for (const std::string name : {"original.avi", "adjusted.avi"}) {
    SCOPED_TRACE(name);
    // An earlier run's files in the program's folder, one of them named as
    // the camera.
    TempDir dir;
    SquaresClip clip = squares_in_quadrants({320, 240}, 2);
    for (const char* file : {"original.avi", "adjusted.avi"}) {
      clip.frames = file == name ? 30 : 20;
      ASSERT_TRUE(write_frames(dir / file, lossless_fourcc(), 20, clip.size, clip.frames,
                               [&](int i) { return clip.frame(i); }));
    }
    const std::string original = read_file(dir / "original.avi");
    const std::string adjusted = read_file(dir / "adjusted.avi");
    const std::string refusal = "the input " + name + " is this run's output file " + name +
                                ": the run would overwrite it, so it does not start\n";

    // tavrin-cli's line for the same camera in the same folder.
    const ProgramResult cli =
        run_program({tavrin_cli(), "camera"}, dir.path(), {{"TAVRIN_CAMERA", name}});
    EXPECT_EQ(cli.status, 2);
    EXPECT_EQ(cli.out, refusal);

    Tavrin tavrin(x, dir.path(), {{"TAVRIN_CAMERA", name}});
    const Started s = wait_for_dialog(x);
    ASSERT_FALSE(s.dialog.empty());
    ASSERT_FALSE(s.console.empty());
    x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kOpenCamera)));
    ASSERT_TRUE(wait_for_console(x, s.console, refusal, kStateTimeoutS));
    EXPECT_EQ(console_text(x, s.console), refusal);
    // No run started: no image window, and both files as they were.
    EXPECT_TRUE(x.find_window("^original$", 1).empty());
    x.screenshot(shot_path("camera_refused_" + name + ".png"));
    EXPECT_EQ(read_file(dir / "original.avi"), original);
    EXPECT_EQ(read_file(dir / "adjusted.avi"), adjusted);

    x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kStop)));
    EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
    EXPECT_EQ(tavrin.out(), "");  // the console had the line
    EXPECT_EQ(tavrin.err(), "");
    EXPECT_EQ(read_file(dir / "original.avi"), original);
    EXPECT_EQ(read_file(dir / "adjusted.avi"), adjusted);
  }
}

}  // namespace
