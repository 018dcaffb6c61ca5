// tavrin-cli stabilize --rolling-shutter without --follow (the default run
// and --precise, which hold the view to a reference) on shaken clips whose
// sensor is read row by row (tools/shaken_scene.h): the view is held as close
// as on the same shake through a global shutter, the estimate finds the
// readout, and on a global shutter it changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/e2e/measured_view.h"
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

// Stabilizes the clip of `options` with `extra` and measures the view it
// held.
Measured hold(const ShakeOptions& options, const TempDir& dir,
              const std::vector<std::string>& extra) {
  std::vector<std::string> arguments = {"stabilize", dir / "clip.avi"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return run_on(options, dir, arguments);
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
    const Measured global = hold(shake(0), global_dir, mode);
    ASSERT_EQ(global.run.status, 0) << global.run.out;
    for (const auto& c : cases) {
      if (c.precise != precise) continue;
      SCOPED_TRACE(std::string(precise ? "--precise " : "") + (c.fill ? "--border fill " : "") +
                   "readout " + std::to_string(c.readout) + ", --rolling-shutter " + c.option);
      TempDir dir;
      // Without the option each row's own pose stays in the view.
      const Measured plain = hold(shake(c.readout), dir, mode);
      ASSERT_EQ(plain.run.status, 0) << plain.run.out;
      EXPECT_GT(plain.view.mean_px, global.view.mean_px + 0.3);

      std::vector<std::string> extra = mode;
      extra.insert(extra.end(), {"--rolling-shutter", c.option});
      if (c.fill) extra.insert(extra.end(), {"--border", "fill"});
      const Measured run = hold(shake(c.readout), dir, extra);
      ASSERT_EQ(run.run.status, 0) << run.run.out << run.run.err;
      EXPECT_EQ(run.view.measured, global.view.measured);
      EXPECT_LE(run.view.mean_px, global.view.mean_px + 0.1);
      if (c.fill) {
        EXPECT_NE(read_file(dir / "report/summary.json").find("\"black_border_share\": 0,"),
                  std::string::npos);
      }
      if (std::string(c.option) == "auto")
        EXPECT_NEAR(said_readout(run.run.out), c.readout, 0.1) << run.run.out;
      else
        EXPECT_EQ(said_readout(run.run.out), -1) << run.run.out;
    }
  }
}

TEST(CliRollingShutterHeld, AutoOnAGlobalShutterWritesTheSameFramesAsWithout) {
  TempDir plain_dir, dir;
  const Measured plain = hold(shake(0), plain_dir, {});
  const Measured run = hold(shake(0), dir, {"--rolling-shutter", "auto"});
  ASSERT_EQ(run.run.status, 0) << run.run.out << run.run.err;
  EXPECT_LT(said_readout(run.run.out), 0.05) << run.run.out;
  // Apart from the readout's line, the run says what it says without it.
  std::string out = run.run.out;
  out.erase(0, out.find('\n') + 1);
  EXPECT_EQ(out, plain.run.out);
  if (said_readout(run.run.out) == 0) {
    EXPECT_EQ(read_file(dir / "adjusted.avi"), read_file(plain_dir / "adjusted.avi"));
  }
  EXPECT_LE(run.view.mean_px, plain.view.mean_px + 0.02);
}
