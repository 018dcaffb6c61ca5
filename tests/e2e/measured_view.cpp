/*
 * Renders a shaken scene to a clip and a truth table, runs the program with the caller's
 * arguments, then compares its report with that truth, all inside the caller's directory.
 */
#include "tests/e2e/measured_view.h"

#include <gtest/gtest.h>

#include "tools/clip_writer.h"

Measured run_on(const ShakeOptions& options, const TempDir& dir,
                const std::vector<std::string>& arguments) {
  const ShakenScene scene(options);
  EXPECT_TRUE(write_clip(scene, dir / "clip.avi", lossless_fourcc(), 20));
  EXPECT_TRUE(write_truth_csv(scene, dir / "truth.csv"));
  std::vector<std::string> argv = {tavrin_cli()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  for (const std::string& more :
       {std::string("--output-dir"), dir / "", std::string("--report"), dir / "report"})
    argv.push_back(more);
  Measured m;
  m.run = run_program(argv, dir.path());
  std::string error;
  // EXPECT records a failure without returning, so the caller still gets m.run to inspect when the
  // view could not be measured.
  EXPECT_TRUE(measure_view_files(dir / "truth.csv", dir / "report", m.view, &error)) << error;
  return m;
}
