// tavrin-cli stabilize --recover on generated clips with known shake: the
// view it goes on with is the reference's (tools/view_error.h measures it
// from the clip's truth and the run's motion.csv), the run writes every
// frame, and a frame it cannot hold to the reference is named on the console
// and in the report.
#include <gtest/gtest.h>

#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/shaken_scene.h"
#include "tools/view_error.h"

namespace {

ShakeOptions street(int frames, uint64_t seed, double shift, double angle) {
  ShakeOptions o = shake_options({640, 480}, frames, seed, shift, angle);
  o.walkers = 4;
  o.jolts = 0.1;
  return o;
}

struct Measured {
  ProgramResult run;
  ViewReport view;
};

// The file run, or the camera run fed from the clip, with --recover or
// without.
Measured run_recover(const ShakeOptions& options, const TempDir& dir, bool camera = false,
                     bool recover = true) {
  const ShakenScene scene(options);
  EXPECT_TRUE(write_clip(scene, dir / "clip.avi", lossless_fourcc(), 20));
  EXPECT_TRUE(write_truth_csv(scene, dir / "truth.csv"));
  Measured m;
  std::vector<std::string> argv = {tavrin_cli(), "stabilize", dir / "clip.avi"};
  if (camera) argv = {tavrin_cli(), "camera", "--from", dir / "clip.avi"};
  if (recover) argv.push_back("--recover");
  for (const std::string& arg :
       {std::string("--output-dir"), dir / "", std::string("--report"), dir / "report"})
    argv.push_back(arg);
  m.run = run_program(argv, dir.path());
  std::string error;
  EXPECT_TRUE(measure_view_files(dir / "truth.csv", dir / "report", m.view, &error)) << error;
  return m;
}

std::string unregistered_line(int frame) {
  return "frame " + std::to_string(frame) +
         " could not be registered against the reference: written unwarped\n";
}

// Every frame is written, each within 1 px of the reference's view or named
// as not registered, in its row and on the console.
void expect_held_or_named(const Measured& m, int frames, const std::string& what) {
  EXPECT_EQ(m.run.status, 0) << what << ": " << m.run.out << m.run.err;
  EXPECT_EQ(m.view.written, frames) << what;
  EXPECT_EQ(m.view.missing, 0) << what;
  for (const FrameError& f : m.view.frames) {
    if (f.event == FrameEvent::kUnregistered) {
      EXPECT_NE(m.run.out.find(unregistered_line(f.frame)), std::string::npos) << what;
    } else if (f.state == FrameState::kMeasured) {
      EXPECT_LE(f.error_px, 1.0) << what << ": frame " << f.frame << " (" << f.event << ")";
    }
  }
}

TEST(CliRecover, HoldsTheReferenceViewOfAStreetThroughJoltsOf35And40Px) {
  struct Case {
    const char* what;
    ShakeOptions options;
  };
  const Case cases[] = {
      {"jolts of 35 px and 3.5 degrees", street(240, 23, 35, 3.5)},
      {"jolts of 40 px and 4 degrees", street(240, 24, 40, 4)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Measured m = run_recover(c.options, dir);
    expect_held_or_named(m, c.options.frames, c.what);
    // The jolts do lose the view, and every recovery takes up the same one.
    EXPECT_NE(m.run.out.find("the view was lost: "), std::string::npos) << c.what;
    EXPECT_LE(m.view.mean_px, 0.1) << c.what;
    ASSERT_EQ(m.view.references.size(), 1u);
    EXPECT_EQ(m.view.references[0].reference, 1) << c.what;
  }
}

// The camera run holds the reference's view through the same jolts; without
// --recover it loses the view at the first one and takes up whatever the
// features found anew give.
TEST(CliRecover, HoldsTheCamerasReferenceViewThroughJolts) {
  const ShakeOptions o = street(120, 24, 40, 4);
  TempDir dir;
  const Measured held = run_recover(o, dir, true);
  expect_held_or_named(held, 120, "the camera with --recover");
  EXPECT_NE(held.run.out.find("the view was lost: "), std::string::npos) << held.run.out;
  EXPECT_LE(held.view.mean_px, 0.1);
  TempDir plain_dir;
  const Measured plain = run_recover(o, plain_dir, true, false);
  EXPECT_EQ(plain.run.status, 0) << plain.run.err;
  EXPECT_EQ(plain.run.out.find("the view was lost: "), std::string::npos) << plain.run.out;
  EXPECT_GT(plain.view.mean_px, 5.0);
}

TEST(CliRecover, FramesThatShowNothingOfTheReferenceAreWrittenUnwarpedAndNamed) {
  // After the cut no frame shows the reference's scene: the run goes on to
  // the end, writing each such frame as read.
  ShakeOptions o = street(60, 27, 10, 1);
  o.walkers = 0;
  o.jolts = 0;
  o.cut = 30;
  TempDir dir;
  const Measured m = run_recover(o, dir);
  expect_held_or_named(m, 60, "a cut at 30");
  for (int i = 30; i < 60; ++i)
    EXPECT_EQ(m.view.frames[i].event, FrameEvent::kUnregistered) << "frame " << i;
  for (int i = 2; i < 30; ++i)
    EXPECT_EQ(m.view.frames[i].event, FrameEvent::kWarped) << "frame " << i;
}

TEST(CliRecover, BlackFramesAreNamedAndTheFrameAfterThemTakesUpTheView) {
  ShakeOptions o = street(50, 29, 10, 1);
  o.walkers = 0;
  o.jolts = 0;
  o.black = {20, 21, 22, 23};
  TempDir dir;
  const Measured m = run_recover(o, dir);
  expect_held_or_named(m, 50, "black frames 20 to 23");
  for (int i = 20; i < 24; ++i)
    EXPECT_EQ(m.view.frames[i].event, FrameEvent::kUnregistered) << "frame " << i;
  EXPECT_EQ(m.view.frames[24].event, FrameEvent::kRecovered);
  EXPECT_EQ(m.view.frames[24].state, FrameState::kMeasured);
}

}  // namespace
