// tavrin-cli stabilize --rolling-shutter without --follow (the default run
// and --precise, which hold the view to a reference) on shaken clips whose
// sensor is read row by row (tools/shaken_scene.h): the view is held as close
// as on the same shake through a global shutter, the estimate finds the
// readout, and on a global shutter it changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/e2e/readout_said.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/shaken_scene.h"
#include "tools/view_error.h"

namespace fs = std::filesystem;

namespace {

ShakeOptions shake(double readout) {
  ShakeOptions options = shake_options({640, 480}, 60, 5, 8);
  options.readout = readout;
  return options;
}

struct HeldRun {
  ProgramResult program;
  ViewReport view;
};

// Writes the clip and its truth into `dir`, stabilizes it with `extra` and
// measures the view it held.
HeldRun hold(const ShakeOptions& options, const TempDir& dir,
             const std::vector<std::string>& extra) {
  const ShakenScene scene(options);
  EXPECT_TRUE(write_clip(scene, dir / "clip.avi", lossless_fourcc(), 20));
  EXPECT_TRUE(write_truth_csv(scene, dir / "truth.csv"));
  std::vector<std::string> argv = {tavrin_cli(), "stabilize", dir / "clip.avi", "--output-dir",
                                   dir / "",     "--report",  dir / "report"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  HeldRun run;
  run.program = run_program(argv, dir.path());
  std::string error;
  EXPECT_TRUE(measure_view_files(dir / "truth.csv", dir / "report", run.view, &error)) << error;
  return run;
}

}  // namespace

TEST(CliRollingShutterHeld, HoldsTheViewAsCloseAsThroughAGlobalShutter) {
  const struct {
    double readout;
    bool precise;
    const char* option;
    bool fill;  // --border fill, from earlier frames put back as this one
  } cases[] = {{0.3, false, "0.3", false}, {0.6, false, "auto", false}, {0.9, false, "auto", false},
               {0.6, false, "0.6", true},  {0.9, true, "0.9", false},   {0.6, true, "auto", false}};
  for (const bool precise : {false, true}) {
    const std::vector<std::string> mode =
        precise ? std::vector<std::string>{"--precise"} : std::vector<std::string>{};
    TempDir global_dir;
    const HeldRun global = hold(shake(0), global_dir, mode);
    ASSERT_EQ(global.program.status, 0) << global.program.out;
    for (const auto& c : cases) {
      if (c.precise != precise) continue;
      SCOPED_TRACE(std::string(precise ? "--precise " : "") + (c.fill ? "--border fill " : "") +
                   "readout " + std::to_string(c.readout) + ", --rolling-shutter " + c.option);
      TempDir dir;
      // Without the option each row's own pose stays in the view.
      const HeldRun plain = hold(shake(c.readout), dir, mode);
      ASSERT_EQ(plain.program.status, 0) << plain.program.out;
      EXPECT_GT(plain.view.mean_px, global.view.mean_px + 0.3);

      std::vector<std::string> extra = mode;
      extra.insert(extra.end(), {"--rolling-shutter", c.option});
      if (c.fill) extra.insert(extra.end(), {"--border", "fill"});
      const HeldRun run = hold(shake(c.readout), dir, extra);
      ASSERT_EQ(run.program.status, 0) << run.program.out << run.program.err;
      EXPECT_EQ(run.view.measured, global.view.measured);
      EXPECT_LE(run.view.mean_px, global.view.mean_px + 0.1);
      if (c.fill) {
        EXPECT_NE(read_file(dir / "report/summary.json").find("\"black_border_share\": 0,"),
                  std::string::npos);
      }
      if (std::string(c.option) == "auto")
        EXPECT_NEAR(said_readout(run.program.out), c.readout, 0.1) << run.program.out;
      else
        EXPECT_EQ(said_readout(run.program.out), -1) << run.program.out;
    }
  }
}

TEST(CliRollingShutterHeld, AutoOnAGlobalShutterWritesTheSameFramesAsWithout) {
  TempDir plain_dir, dir;
  const HeldRun plain = hold(shake(0), plain_dir, {});
  const HeldRun run = hold(shake(0), dir, {"--rolling-shutter", "auto"});
  ASSERT_EQ(run.program.status, 0) << run.program.out << run.program.err;
  EXPECT_LT(said_readout(run.program.out), 0.05) << run.program.out;
  // Apart from the readout's line, the run says what it says without it.
  std::string out = run.program.out;
  out.erase(0, out.find('\n') + 1);
  EXPECT_EQ(out, plain.program.out);
  if (said_readout(run.program.out) == 0) {
    EXPECT_EQ(read_file(dir / "adjusted.avi"), read_file(plain_dir / "adjusted.avi"));
  }
  EXPECT_LE(run.view.mean_px, plain.view.mean_px + 0.02);
}
