// tavrin-cli --precise on generated clips with known shake (leaves, walkers,
// jolts, a cut, black frames, no shake at all): how far the written view is
// from the reference view (tools/view_error.h), what the run says, and the
// default run's notice about frames its estimate does not fit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/e2e/measured_view.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/shaken_footage.h"
#include "tools/shaken_scene.h"
#include "tools/view_error.h"

namespace {

// Most tests here describe a clip with ShakeOptions and hand it to run_on, which returns a
// Measured: the program's result in run, and in view the error of each frame and the references
// the run took. expect_held puts the shared limits on both, and each test then checks its own
// console text and references. The test on real footage shakes, runs and measures in separate
// steps, because its clip comes from a file. The last test leaves out --precise and checks the
// closing notice.
Measured run_precise(const ShakeOptions& options, const TempDir& dir) {
  return run_on(options, dir, {"stabilize", dir / "clip.avi", "--precise"});
}

// No frame is written more than 2 px off without a console line about it.
void expect_every_bad_frame_said(const Measured& m) {
  // Frames in another state, such as blank ones, are passed over. The limit is exclusive: 2.0 px
  // may pass in silence, 2.1 px needs a line.
  for (const FrameError& f : m.view.frames) {
    if (f.state != FrameState::kMeasured || f.error_px <= 2) continue;
    // The space after the number keeps frame 3 from being satisfied by a line about frame 30.
    EXPECT_NE(m.run.out.find("frame " + std::to_string(f.frame) + " "), std::string::npos)
        << "frame " << f.frame << " is " << f.error_px << " px off without a word";
  }
}

// Both limits are inclusive. The checks are EXPECTs, so one failure still lets the others report,
// and the caller goes on to its own checks.
void expect_held(const Measured& m, double mean_px, double worst_px, const std::string& what) {
  EXPECT_EQ(m.run.status, 0) << what << ": " << m.run.out << m.run.err;
  EXPECT_EQ(m.view.missing, 0) << what;
  EXPECT_LE(m.view.mean_px, mean_px) << what;
  EXPECT_LE(m.view.worst_px, worst_px) << what << ", at frame " << m.view.worst_frame;
  expect_every_bad_frame_said(m);
}

TEST(CliPrecise, HoldsTheViewThroughLeavesWalkersAndJoltsOf40Px) {
  struct Case {
    const char* what;
    ShakeOptions options;
  };
  std::vector<Case> cases;
  // The arguments are size, frame count, seed, largest shift in pixels and largest angle in
  // degrees: here 80 frames, seed 21, 20 px, 2 degrees. Leaves, walkers and jolts are set
  // afterwards through cases.back(), so those lines must stay directly below the push_back they
  // belong to.
  cases.push_back({"leaves, 20 px", shake_options({640, 480}, 80, 21, 20, 2)});
  cases.back().options.foliage = 1.5;
  cases.push_back(
      {"walkers, jolts of 40 px and 4 degrees", shake_options({640, 480}, 100, 24, 40, 4)});
  cases.back().options.walkers = 4;
  cases.back().options.jolts = 0.1;
  cases.push_back(
      {"leaves and walkers, jolts of 40 px", shake_options({640, 480}, 100, 31, 40, 4)});
  cases.back().options.foliage = 1.5;
  cases.back().options.walkers = 3;
  cases.back().options.jolts = 0.1;
  for (const Case& c : cases) {
    TempDir dir;
    const Measured m = run_precise(c.options, dir);
    expect_held(m, 0.2, 1.0, c.what);
    // Empty output means that no frame was reported as blank, as a cut or as written with an older
    // estimate.
    EXPECT_EQ(m.run.out, "") << c.what;
    // This must be an ASSERT, since the next line indexes the list.
    ASSERT_EQ(m.view.references.size(), 1u);
    EXPECT_EQ(m.view.references[0].reference, 1) << c.what;
  }
}

// Real footage: Debian's opencv-doc garden clip (a tree that sways, a
// window frame, and near the end a hand close before the lens over up to
// half the frame), shaken with known transforms. The tree holds most of the
// corners and sways on its own; the view is held to the scene all the same,
// and the hand is no cut.
TEST(CliPrecise, RealGardenFootageWithAHandBeforeTheLensHoldsTheView) {
  const std::string garden = "/usr/share/doc/opencv-doc/examples/data/tree.avi";
  if (!std::filesystem::exists(garden)) GTEST_SKIP() << garden << " (opencv-doc) is not installed";
  struct Case {
    uint64_t seed;
    // shift is in pixels, angle in degrees and scale a fraction, so 0.02 is 2 percent. The
    // stronger shake is allowed a mean error of 0.25 px, the weaker 0.2 px; seed 505 runs at both
    // strengths.
    double shift, angle, scale, mean_px;
  } cases[] = {{202, 20, 2, 0.02, 0.25},  {505, 20, 2, 0.02, 0.25},   {939, 20, 2, 0.02, 0.25},
               {1163, 20, 2, 0.02, 0.25}, {505, 12, 1.2, 0.012, 0.2}, {828, 12, 1.2, 0.012, 0.2}};
  for (const Case& c : cases) {
    TempDir dir;
    FootageShake shake;
    shake.seed = c.seed;
    shake.max_shift = c.shift;
    shake.max_angle = c.angle;
    shake.max_scale = c.scale;
    std::string error;
    // Writes the shaken clip and, in truth.csv, the transforms the view is later measured against,
    // so it has to come before the run.
    ASSERT_TRUE(shake_footage(garden, dir / "clip.avi", lossless_fourcc(), 20, dir / "truth.csv",
                              shake, &error))
        << error;
    Measured m;
    m.run = run_program({tavrin_cli(), "stabilize", dir / "clip.avi", "--precise", "--output-dir",
                         dir / "", "--report", dir / "report"},
                        dir.path());
    // Compares the truth with the folder that --report filled. Without it m.view would hold no
    // measurement, so a failure ends the test here.
    ASSERT_TRUE(measure_view_files(dir / "truth.csv", dir / "report", m.view, &error)) << error;
    const std::string what = "seed " + std::to_string(c.seed) + ", " + std::to_string(c.shift);
    expect_held(m, c.mean_px, 1.5, what);
    // The notice for a new reference contains "(a cut?)", so this search finds it whatever the
    // frame number.
    EXPECT_EQ(m.run.out.find("a cut"), std::string::npos) << what << ": " << m.run.out;
    ASSERT_EQ(m.view.references.size(), 1u) << what;
    EXPECT_EQ(m.view.references[0].reference, 1) << what;
  }
}

ShakeOptions garden_options(cv::Size size, int frames, uint64_t seed, double shift, double angle,
                            double sway) {
  // The size is replaced after the call, so anything shake_options works out from its size
  // argument is based on 640x480 for every garden.
  ShakeOptions o = shake_options({640, 480}, frames, seed, shift, angle);
  o.size = size;
  o.garden = sway;
  return o;
}

TEST(CliPrecise, InAWindyGardenNoFrameIsTakenForACutOrWrittenFarOff) {
  // Few corners hold still, so some frames are not trusted; they are written
  // with the motion since the frame before, and none of them is a cut.
  struct Case {
    const char* what;
    ShakeOptions options;
  } cases[] = {
      {"320x240, 20 px and 2 degrees", garden_options({320, 240}, 68, 41, 20, 2, 1.5)},
      {"320x240, another garden", garden_options({320, 240}, 68, 45, 20, 2, 1.5)},
      {"768x576, jolts of 40 px and 4 degrees", garden_options({768, 576}, 80, 43, 40, 4, 2.5)},
  };
  // Index 2 is the 768x576 case; reordering the list would give the jolts to another clip.
  cases[2].options.jolts = 0.2;
  for (const Case& c : cases) {
    TempDir dir;
    const Measured m = run_precise(c.options, dir);
    expect_held(m, 0.2, 1.0, c.what);
    EXPECT_EQ(m.run.out.find("a cut"), std::string::npos) << c.what << ": " << m.run.out;
    EXPECT_EQ(m.run.out.find("written with the last trusted estimate"), std::string::npos)
        << c.what << ": " << m.run.out;
    ASSERT_EQ(m.view.references.size(), 1u) << c.what;
    EXPECT_EQ(m.view.references[0].reference, 1) << c.what;
  }
}

TEST(CliPrecise, AGardenThatCutsTakesTheNewReferenceAtOnce) {
  ShakeOptions o = garden_options({320, 240}, 60, 46, 20, 2, 1.5);
  o.cut = 30;
  TempDir dir;
  const Measured m = run_precise(o, dir);
  expect_held(m, 0.2, 1.0, "a garden that cuts");
  // Searched for rather than compared with the whole output, so other lines about untrusted frames
  // do not fail the test.
  EXPECT_NE(
      m.run.out.find("frame 30 does not match the reference (a cut?): it is the new reference\n"),
      std::string::npos)
      << m.run.out;
  ASSERT_EQ(m.view.references.size(), 2u);
  EXPECT_EQ(m.view.references[1].reference, 30);
}

TEST(CliPrecise, AClipWithoutShakeStaysWhereItIs) {
  ShakeOptions walkers = shake_options({640, 480}, 60, 26, 0, 0);
  walkers.still = true;
  walkers.walkers = 3;
  ShakeOptions leaves = shake_options({640, 480}, 60, 22, 0, 0);
  leaves.still = true;
  leaves.foliage = 1.5;
  {
    TempDir dir;
    // Mean and worst share one limit, so not even a single frame may drift by more than 0.05 px.
    expect_held(run_precise(walkers, dir), 0.05, 0.05, "walkers, no shake");
  }
  {
    TempDir dir;
    expect_held(run_precise(leaves, dir), 0.05, 0.05, "leaves, no shake");
  }
  {
    TempDir dir;
    ShakeOptions still_garden = garden_options({320, 240}, 68, 42, 0, 0, 1.5);
    still_garden.still = true;
    expect_held(run_precise(still_garden, dir), 0.05, 0.05, "a garden, no shake");
  }
}

TEST(CliPrecise, ACutTakesANewReferenceAtOnceWithOneLine) {
  ShakeOptions o = shake_options({640, 480}, 80, 27, 10, 1);
  o.walkers = 2;
  o.cut = 40;
  TempDir dir;
  const Measured m = run_precise(o, dir);
  expect_held(m, 0.2, 1.0, "a cut");
  // Comparing the whole output also proves that no second line follows the cut.
  EXPECT_EQ(m.run.out, "frame 40 does not match the reference (a cut?): it is the new reference\n");
  ASSERT_EQ(m.view.references.size(), 2u);
  EXPECT_EQ(m.view.references[0].reference, 1);
  EXPECT_EQ(m.view.references[1].reference, 40);
  EXPECT_TRUE(m.view.references[1].taken_by_run);
}

TEST(CliPrecise, BlackFramesAreSaidSoAndTheViewIsTakenUpAgainAfterThem) {
  ShakeOptions o = shake_options({640, 480}, 60, 28, 10, 1);
  o.black = {0, 30, 31, 32, 33};
  TempDir dir;
  const Measured m = run_precise(o, dir);
  expect_held(m, 0.2, 1.0, "black frames");
  // Frame 0 has no earlier estimate to fall back on, so it is written as read; frames 30 to 33
  // reuse the one from before the gap.
  EXPECT_EQ(m.run.out,
            "frame 0 is blank: written as read\n"
            "frame 30 is blank: written with the last trusted estimate\n"
            "frame 31 is blank: written with the last trusted estimate\n"
            "frame 32 is blank: written with the last trusted estimate\n"
            "frame 33 is blank: written with the last trusted estimate\n");
  EXPECT_EQ(m.view.black, 5);
  // Still one reference after the gap: the blank frames did not count as a cut. It is frame 1, as
  // in the clips that start with a picture.
  ASSERT_EQ(m.view.references.size(), 1u);
  EXPECT_EQ(m.view.references[0].reference, 1);
  EXPECT_FALSE(m.view.references[0].black);
  for (int i : o.black) EXPECT_EQ(m.view.frames[i].event, FrameEvent::kBlank) << i;
}

TEST(CliPrecise, TheCameraRunMeasuresTheSameWay) {
  ShakeOptions o = shake_options({640, 480}, 40, 32, 40, 4);
  o.walkers = 2;
  o.jolts = 0.2;
  TempDir dir;
  const Measured m = run_on(o, dir, {"camera", "--from", dir / "clip.avi", "--precise"});
  expect_held(m, 0.2, 1.0, "the camera run");
  EXPECT_EQ(m.run.out, "");
  // All 40 generated frames must reach the output, none dropped by the camera path.
  EXPECT_EQ(read_all_frames(dir / "adjusted.avi").size(), 40u);
}

TEST(CliDefault, SaysAtTheEndHowManyFramesDisagreeWithTheirOwnFeatures) {
  // The default rules lose hold of these jolts; a moderate shake they keep.
  ShakeOptions jolts = shake_options({640, 480}, 40, 24, 30, 3);
  jolts.jolts = 0.2;
  {
    TempDir dir;
    const Measured m = run_on(jolts, dir, {"stabilize", dir / "clip.avi"});
    // A console line: the run ends with 0, so standard error stays empty.
    EXPECT_EQ(m.run.status, 0);
    EXPECT_EQ(m.run.err, "");
    // The run's last console line.
    const size_t last = m.run.out.rfind('\n', m.run.out.size() - 2);
    // The search for the line break starts before the final one: for "a\nb\n" it starts at index
    // 2, finds index 1 and leaves "b\n". With a single line nothing is found and the text is taken
    // from 0.
    const std::string line = m.run.out.substr(last == std::string::npos ? 0 : last + 1);
    int disagreeing = 0, written = 0;
    // sscanf returns 2 as soon as both numbers are read, whatever text follows, so the sentence is
    // rebuilt from them and compared in full below.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d of %d written frames", &disagreeing, &written), 2)
        << m.run.out;
    EXPECT_EQ(line, std::to_string(disagreeing) + " of " + std::to_string(written) +
                        " written frames disagree with their own features by more than 2 "
                        "px (the median feature), so their view may be off; --precise "
                        "measures the motion more carefully\n");
    EXPECT_GT(disagreeing, 0);
    // Ties the total in the notice to the number of frames the measurement found written.
    EXPECT_EQ(written, m.view.written);
  }
  {
    TempDir dir;
    const Measured m =
        run_on(shake_options({640, 480}, 30, 25, 6, 1), dir, {"stabilize", dir / "clip.avi"});
    EXPECT_EQ(m.run.status, 0);
    EXPECT_EQ(m.run.err, "");
  }
}

}  // namespace
