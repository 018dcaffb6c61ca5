// view-error on a real run of tavrin-cli: the measure and the program agree
// on what the report's columns mean, so a well-held clip measures small.
#include <gtest/gtest.h>

#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/shaken_scene.h"

// Goes through the real programs from end to end: a clip and its truth are written, tavrin-cli
// stabilizes the clip, and view-error compares the report with the truth. Each step needs the
// files of the one before, hence the ASSERTs.
TEST(ViewErrorRun, ADefaultRunOnAModerateStreetHoldsItsViewToAFewTenthsOfAPixel) {
  TempDir dir;
  ShakeOptions o = shake_options({640, 480}, 40, 25, 8);
  o.walkers = 2;
  const ShakenScene scene(o);
  ASSERT_TRUE(write_clip(scene, dir / "street.avi", lossless_fourcc(), 20));
  ASSERT_TRUE(write_truth_csv(scene, dir / "truth.csv"));
  const ProgramResult run = run_program({tavrin_cli(), "stabilize", dir / "street.avi",
                                         "--output-dir", dir / "", "--report", dir / "report"},
                                        dir.path());
  ASSERT_EQ(run.status, 0) << run.err;

  const ProgramResult measured = run_program({std::string(TAVRIN_BUILD_DIR) + "/tools/view-error",
                                              dir / "truth.csv", dir / "report", "--summary"},
                                             dir.path());
  ASSERT_EQ(measured.status, 0) << measured.err;
  EXPECT_NE(measured.out.find("scene 0 from frame 0: reference frame 1 (taken by the run)\n"),
            std::string::npos)
      << measured.out;
  // Frame 1 is the reference, so of frames 0 to 39 only frame 0 comes before it: 39 measured and 1
  // before make 40, with none missing.
  EXPECT_NE(measured.out.find("measured 39 of 40 frames"), std::string::npos) << measured.out;
  EXPECT_NE(measured.out.find("above 1 px: 0, above 2 px: 0, missing: 0, before the reference: 1"),
            std::string::npos)
      << measured.out;
  double mean = 0;
  const size_t at = measured.out.find("mean ");
  ASSERT_NE(at, std::string::npos);
  // Skips the five characters of "mean "; stod then stops at the first character that is not part
  // of the number. Without the check above, npos + 5 would wrap round to 4 and parse unrelated
  // text.
  mean = std::stod(measured.out.substr(at + 5));
  EXPECT_LT(mean, 0.3);
}
