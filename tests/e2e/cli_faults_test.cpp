// tavrin-cli on inputs and surroundings that go wrong: an input that is one
// of the outputs, files that cannot be made or written, and signals. Nothing
// is lost and nothing that failed is reported as success.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "io/frame_writer.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"
#include "tools/squares_clip.h"

namespace fs = std::filesystem;

namespace {

std::string shaky_clip(const TempDir& dir, cv::Size size, int frames,
                       int fourcc = lossless_fourcc()) {
  ShakeOptions options;
  options.size = size;
  options.frames = frames;
  const std::string path = dir / "clip.avi";
  EXPECT_TRUE(write_clip(ShakenScene(options), path, fourcc, 20));
  return path;
}

TEST(CliFaults, AnInputThatIsAnOutputIsRefusedAndLeftAlone) {
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> input;  // made next to out/adjusted.avi
  } cases[] = {
      {"the same path", [](const TempDir& d) { return d / "out/adjusted.avi"; }},
      {"a symbolic link",
       [](const TempDir& d) {
         fs::create_symlink(d / "out/adjusted.avi", d / "link.avi");
         return d / "link.avi";
       }},
      {"a hard link",
       [](const TempDir& d) {
         fs::create_hard_link(d / "out/adjusted.avi", d / "hard.avi");
         return d / "hard.avi";
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directory(dir / "out");
    fs::copy_file(shaky_clip(dir, {160, 120}, 12), dir / "out/adjusted.avi");
    std::ofstream(dir / "out/original.avi") << "earlier";
    const std::string before = read_file(dir / "out/adjusted.avi");
    const std::string input = c.input(dir);
    // Into the output folder, and with -o naming the file itself (the line
    // then names it as the run's console does).
    const std::pair<std::vector<std::string>, std::string> outputs[] = {
        {{"--output-dir", dir / "out"}, "adjusted.avi"},
        {{"-o", dir / "out/adjusted.avi"}, dir / "out/adjusted.avi"}};
    const std::vector<std::string> commands[] = {
        {"stabilize", input}, {"markers", input}, {"camera", "--from", input}};
    for (const auto& [output_args, output_name] : outputs) {
      for (std::vector<std::string> args : commands) {
        const std::string what = std::string(c.name) + ", " + args[0] + " " + output_args[0];
        args.insert(args.begin(), tavrin_cli());
        args.insert(args.end(), output_args.begin(), output_args.end());
        const ProgramResult run = run_program(args, dir.path());
        EXPECT_EQ(run.status, 2) << what;
        EXPECT_EQ(run.out, "the input " + fs::absolute(input).string() +
                               " is this run's output file " + output_name +
                               ": the run would overwrite it, so it does not start\n")
            << what;
        EXPECT_EQ(read_file(dir / "out/adjusted.avi"), before) << what;
        EXPECT_EQ(read_file(dir / "out/original.avi"), "earlier") << what;
      }
    }
  }
}

// The line names the file, its folder and the reason, once.
TEST(CliFaults, AFileThatCannotBeMadeEndsWithStatus1) {
  struct Case {
    const char* name;
    cv::Size size;
    std::vector<std::string> output;  // the options that say where
    const char* in_the_way;           // a folder or a file made there first
    const char* line;                 // after "cannot create video file: "
  } cases[] = {
      {"a folder of the file's name",
       {160, 120},
       {"--output-dir", "out"},
       "out/original.avi/",
       "original.avi in @DIR@/out: Is a directory"},
      {"wider than MPEG-1 allows",
       {4100, 32},
       {"--output-dir", "out"},
       "out/",
       "original.avi in @DIR@/out: "},
      {"-o into a file",
       {160, 120},
       {"-o", "out/x.mp4"},
       "out",
       "out/x.mp4 in @DIR@/out: Not a directory"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string clip = shaky_clip(dir, c.size, 6);
    const std::string in_the_way = c.in_the_way;
    if (in_the_way.back() == '/')
      fs::create_directories(dir / in_the_way);
    else
      std::ofstream(dir / in_the_way) << "a file";
    std::vector<std::string> argv = {tavrin_cli(), "stabilize", clip};
    argv.insert(argv.end(), c.output.begin(), c.output.end());
    const ProgramResult run = run_program(argv, dir.path());
    EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
    std::string line = std::string("cannot create video file: ") + c.line;
    line.replace(line.find("@DIR@"), 5, dir.path().string());
    EXPECT_NE(run.out.find(line), std::string::npos) << c.name << ": " << run.out;
    EXPECT_EQ(run.out.find("cannot write"), std::string::npos) << c.name << ": said once only";
  }
}

TEST(CliFaults, AFullDiskEndsTheRunWithTheFileAndTheReason) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  const std::string clip = shaky_clip(dir, {640, 480}, 120);
  fs::create_directory(dir / "small");
  if (mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  const ProgramResult run =
      run_program({tavrin_cli(), "stabilize", clip, "--output-dir", dir / "small"}, dir.path());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("No space left on device, the run ends"), std::string::npos) << run.out;
  umount((dir / "small").c_str());
}

// Waits until the run has written this much.
void wait_for_size(const fs::path& path, uintmax_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code error;
  while (std::chrono::steady_clock::now() < deadline &&
         !(fs::file_size(path, error) > bytes && !error))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(CliFaults, SigtermAndSighupEndARunLikeCtrlC) {
  TempDir dir;
  const std::string clip = shaky_clip(dir, {1920, 1080}, 150, fourcc('P', 'I', 'M', '1'));
  const struct {
    const char* command;
    int signal, status;
  } cases[] = {
      {"stabilize", SIGTERM, 143},
      {"stabilize", SIGHUP, 129},
      {"camera", SIGTERM, 143},
  };
  for (const auto& c : cases) {
    fs::remove(dir / "adjusted.avi");
    const std::vector<std::string> argv =
        std::string(c.command) == "camera"
            ? std::vector<std::string>{tavrin_cli(), "camera", "--from", clip}
            : std::vector<std::string>{tavrin_cli(), "stabilize", clip};
    StartedProgram run(argv, dir.path());
    wait_for_size(dir / "adjusted.avi", 2000000);
    run.send_signal(c.signal);
    const ProgramResult result = run.wait();
    EXPECT_EQ(result.status, c.status) << c.command << " " << c.signal << ": " << result.err;
    const size_t original = read_all_frames(dir / "original.avi").size();
    EXPECT_GT(original, 0u);
    EXPECT_LT(original, 150u);
    EXPECT_EQ(read_all_frames(dir / "adjusted.avi").size(), original) << c.command;
  }
}

TEST(CliFaults, AClosedStandardOutputStopsOnlyTheConsoleLines) {
  TempDir dir;
  SquaresClip squares = squares_in_quadrants({320, 240}, 4);
  squares.jumping = {0, 5, 10, 15};
  squares.frames = 60;
  ASSERT_TRUE(write_frames(dir / "squares.avi", lossless_fourcc(), 20, squares.size, squares.frames,
                           [&](int i) { return squares.frame(i); }));
  // The first console line closes the pipe; the run still writes every frame.
  const ProgramResult run =
      run_program({"/bin/bash", "-c",
                   "'" + tavrin_cli() + "' stabilize squares.avi | head -n 1 >/dev/null; " +
                       "echo ${PIPESTATUS[0]} > status"},
                  dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "status"), "0\n");
  const size_t original = read_all_frames(dir / "original.avi").size();
  EXPECT_EQ(read_all_frames(dir / "adjusted.avi").size(), original);
  EXPECT_GT(original, 1u);
}

}  // namespace
