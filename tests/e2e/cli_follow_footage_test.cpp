// tavrin-cli --follow on real footage shaken with known transforms: Debian's
// opencv-doc Megamind clip (four shots; the last a face in close-up that
// moves and turns), each output frame registered onto the unshaken original.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <opencv2/videoio.hpp>
#include <string>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tools/clip_writer.h"
#include "tools/follow_metrics.h"
#include "tools/shaken_footage.h"

namespace {

std::vector<long> cuts_said(const std::string& out) {
  std::vector<long> cuts;
  const std::string said = ": a cut";
  for (size_t at = out.find(said); at != std::string::npos; at = out.find(said, at + 1)) {
    const size_t start = out.rfind("frame ", at) + 6;
    cuts.push_back(std::stol(out.substr(start, at - start)));
  }
  return cuts;
}

// People who move on their own (a crowd behind the hero, then a face that
// fills the view) are no camera motion: the three shots before the close-up
// are held within 0.45 px, the whole clip within 1 px, with only the real
// cuts.
TEST(CliFollowFootage, ShotsWithPeopleMovingOnTheirOwnAreHeldToTheScene) {
  const std::string megamind = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";
  if (!std::filesystem::exists(megamind))
    GTEST_SKIP() << megamind << " (opencv-doc) is not installed";
  TempDir dir;
  FootageShake shake;
  shake.seed = 11;
  shake.max_shift = 10;
  shake.max_angle = 0.8;
  std::string error;
  ASSERT_TRUE(shake_footage(megamind, dir / "clip.avi", lossless_fourcc(), 20, dir / "truth.csv",
                            shake, &error))
      << error;
  const ProgramResult run = run_program({tavrin_cli(), "stabilize", dir / "clip.avi", "--follow",
                                         "-o", dir / "out.mkv", "--codec", "ffv1"},
                                        dir.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<int> cuts = {98, 154, 200};
  EXPECT_EQ(cuts_said(run.out), std::vector<long>(cuts.begin(), cuts.end())) << run.out;
  cv::VideoCapture original(megamind), output(dir / "out.mkv");
  const FootageFigures f = measure_footage(
      [&](int) {
        cv::Mat frame;
        original.read(frame);
        return frame;
      },
      [&](int) {
        cv::Mat frame;
        output.read(frame);
        return frame;
      },
      original.get(cv::CAP_PROP_FPS), cuts);
  ASSERT_EQ(f.frames, 270);
  double before_close_up = 0;
  for (int t = 1; t < cuts.back(); ++t)
    before_close_up += f.frame_jitter_px[t] * f.frame_jitter_px[t];
  before_close_up = std::sqrt(before_close_up / (cuts.back() - 1));
  EXPECT_LT(before_close_up, 0.45);
  EXPECT_LT(f.jitter_px, 1.0);
}

}  // namespace
