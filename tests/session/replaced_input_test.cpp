// A run of two passes reads its file twice: a file replaced or changed
// after the first pass opened it ends the run as failed before the second
// pass renders, with one line, rather than rendering the new file along the
// old file's path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "io/video_source.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"
#include "tools/clip_writer.h"
#include "tools/shaken_scene.h"

namespace fs = std::filesystem;

namespace {

// Reads real files, and changes the input once the first pass has opened it.
class ChangingHost : public ScriptedHost {
 public:
  std::function<void()> change;
  std::unique_ptr<FrameSource> file_source(const std::string& path) override {
    std::unique_ptr<FrameSource> source = open_video_file_source(path);
    if (change) std::exchange(change, nullptr)();
    return source;
  }
};

std::string shaky_clip(const TempDir& dir, const std::string& name, int frames, uint64_t seed) {
  ShakeOptions options;
  options.size = {320, 240};
  options.frames = frames;
  options.seed = seed;
  const std::string path = dir / name;
  EXPECT_TRUE(write_clip(ShakenScene(options), path, lossless_fourcc(), 20.0));
  return path;
}

TEST(ReplacedInput, EndsATwoPassRunBeforeItRendersAnotherFile) {
  struct Case {
    const char* name;
    bool follow;
    bool in_place;  // the same file written to, else another one moved over it
  } cases[] = {
      {"--follow, replaced", true, false},
      {"--follow, changed in place", true, true},
      {"--border crop, replaced", false, false},
      {"--border crop, changed in place", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string input = shaky_clip(dir, "clip.avi", 30, 1);
    const std::string other = shaky_clip(dir, "other.avi", 20, 2);
    ChangingHost host;
    host.chosen = input;
    host.change = [&] {
      if (!c.in_place) {
        fs::rename(other, input);
        return;
      }
      std::ofstream(input, std::ios::app) << "more";
    };
    RunPlan plan;
    plan.follow = c.follow;
    plan.border = c.follow ? Border::kBlack : Border::kCrop;
    EXPECT_EQ(host.run(plan), RunEnd::kFailure);
    EXPECT_NE(host.console().find("the run failed: " + input +
                                  " is not the file the first pass read: it was replaced or "
                                  "changed since, so the path planned is not its path\n"),
              std::string::npos)
        << host.console();
    EXPECT_TRUE(host.files.count("adjusted.avi") == 0 || host.file("adjusted.avi").frames.empty());
  }
}

}  // namespace
