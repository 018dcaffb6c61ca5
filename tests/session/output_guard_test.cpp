// A run whose input is one of its own output files refuses to start, with one
// line, before it opens or creates anything: the chosen file of the file and
// marker runs, and the file a camera reads when one stands in for it (the
// camera run, and the marker run where it reads its camera). A real camera is
// never refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/scene_frames.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string refusal(const std::string& input, const std::string& output) {
  return "the input " + input + " is this run's output file " + output +
         ": the run would overwrite it, so it does not start\n";
}

TEST(OutputGuard, AnInputThatIsAnOutputRefusesTheRunBeforeAnythingOpens) {
  // Each case runs in a folder holding a clip and an earlier run's files in
  // out/; `input` and `camera` are what the file dialog and the camera's
  // name give (made there, relative to the folder), `refused_by` the output
  // the line names (none: the run goes on); the line names the chosen file
  // unless only the camera's file is an output.
  struct Case {
    const char* what;
    RunKind kind;
    std::function<std::string(const TempDir&)> input, camera;
    bool marker_needs_camera;
    const char* refused_by;
  };
  const auto in = [](const char* name) { return [name](const TempDir& d) { return d / name; }; };
  const auto none = [](const TempDir&) { return std::string(); };
  const Case cases[] = {
      {"file run on original.avi", RunKind::kFile, in("out/original.avi"), none, true,
       "original.avi"},
      {"file run on adjusted.avi", RunKind::kFile, in("out/adjusted.avi"), none, true,
       "adjusted.avi"},
      {"file run, which reads no camera", RunKind::kFile, in("clip.avi"), in("out/original.avi"),
       true, nullptr},
      {"marker run on init.jpg", RunKind::kMarker, in("out/init.jpg"), none, true, "init.jpg"},
      {"marker run on adjusted.avi", RunKind::kMarker, in("out/adjusted.avi"), none, true,
       "adjusted.avi"},
      {"marker run whose camera reads original.avi", RunKind::kMarker, in("clip.avi"),
       in("out/original.avi"), true, "original.avi"},
      {"marker run whose camera reads init.jpg", RunKind::kMarker, in("clip.avi"),
       in("out/init.jpg"), true, "init.jpg"},
      {"marker run without its camera (tavrin-cli)", RunKind::kMarker, in("clip.avi"),
       in("out/original.avi"), false, nullptr},
      {"camera reading original.avi", RunKind::kCamera, none, in("out/original.avi"), true,
       "original.avi"},
      {"camera reading adjusted.avi", RunKind::kCamera, none, in("out/adjusted.avi"), true,
       "adjusted.avi"},
      {"camera reading init.jpg, which the camera run does not write", RunKind::kCamera, none,
       in("out/init.jpg"), true, nullptr},
      {"camera reading a hard link to adjusted.avi", RunKind::kCamera, none,
       [](const TempDir& d) {
         fs::create_hard_link(d / "out/adjusted.avi", d / "hard.avi");
         return d / "hard.avi";
       },
       true, "adjusted.avi"},
      {"camera reading a symbolic link to original.avi", RunKind::kCamera, none,
       [](const TempDir& d) {
         fs::create_symlink(d / "out/original.avi", d / "link.avi");
         return d / "link.avi";
       },
       true, "original.avi"},
      {"camera reading a relative path to adjusted.avi", RunKind::kCamera, none,
       [](const TempDir& d) { return fs::relative(d / "out/adjusted.avi").string(); }, true,
       "adjusted.avi"},
      // A device is no file a run writes over, even where an output leads to
      // the same device.
      {"camera on a device that an output leads to", RunKind::kCamera, none,
       [](const TempDir& d) {
         fs::remove(d / "out/original.avi");
         fs::create_symlink("/dev/null", d / "out/original.avi");
         return std::string("/dev/null");
       },
       true, nullptr},
      {"camera 0", RunKind::kCamera, none, none, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir / "out");
    for (const char* name : {"original.avi", "adjusted.avi", "init.jpg"})
      std::ofstream(dir / ("out/" + std::string(name))) << "earlier " << name;
    std::ofstream(dir / "clip.avi") << "the clip";

    ScriptedHost host;
    host.frames = shaky_frames(4);
    host.output_dir = dir / "out";
    host.chosen = c.input(dir);
    host.camera_name = c.camera(dir);
    RunPlan plan;
    plan.kind = c.kind;
    plan.marker_needs_camera = c.marker_needs_camera;
    const RunEnd end = host.run(plan);

    if (!c.refused_by) {
      EXPECT_NE(end, RunEnd::kRefused);
      EXPECT_EQ(host.console().find("does not start"), std::string::npos) << host.console();
      continue;
    }
    EXPECT_EQ(end, RunEnd::kRefused);
    const bool chosen_is_output = c.kind != RunKind::kCamera && *host.chosen != dir / "clip.avi";
    const std::string input = chosen_is_output ? *host.chosen : host.camera_name;
    EXPECT_EQ(host.console(), refusal(input, c.refused_by));
    EXPECT_EQ(host.errors(), "");
    // Nothing opened or created: no camera, no file, no image, no window.
    EXPECT_FALSE(host.camera_opened);
    EXPECT_TRUE(host.writers_created.empty());
    EXPECT_TRUE(host.images.empty());
    EXPECT_TRUE(host.windows.empty());
  }
}

}  // namespace
