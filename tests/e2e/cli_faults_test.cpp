// tavrin-cli on inputs and surroundings that go wrong: an input that is one
// of the outputs, files that cannot be made or written, and signals. Nothing
// is lost and nothing that failed is reported as success.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "io/frame_writer.h"
#include "tests/e2e/phone_clip.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/damaged_clip.h"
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

// The camera run's XVID files fail as the file run's do: status 1 and the
// line with the file, its folder and the reason, both files closed with the
// frames written up to the failure, their index written, so that they play
// to their last frame (on a full disk too).
TEST(CliFaults, TheCameraRunsFilesFailWithTheFileAndTheReason) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);  // for the run as nobody
  const std::string clip = shaky_clip(dir, {640, 480}, 120);
  const std::string camera = "'" + tavrin_cli() + "' camera --from '" + clip + "' --output-dir ";
  const std::string file_run = "'" + tavrin_cli() + "' stabilize '" + clip + "' --output-dir ";
  const bool root = geteuid() == 0;
  const fs::perms closed = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  struct Case {
    std::string folder;
    std::string command;  // run by bash in dir
    std::string said;     // after "cannot write original.avi in FOLDER: " (or adjusted.avi)
    std::string line;     // or the whole line, where the files cannot be made
  } cases[] = {
      // A tmpfs of 1 MB.
      {"full", camera + "full", "No space left on device, the run ends\n", ""},
      {"full-file-run", file_run + "full-file-run", "No space left on device, the run ends\n", ""},
      {"limited", "ulimit -f 300; exec " + camera + "limited", "File too large, the run ends\n",
       ""},
      // Root may write into any folder: there the run is nobody's.
      {"closed",
       (root ? "exec /usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups " : "exec ") +
           camera + "closed",
       "",
       "cannot create video file: original.avi in " + (dir / "closed") + ": Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = dir / c.folder;
    fs::create_directory(folder);
    const bool full = c.folder.rfind("full", 0) == 0;
    if (full && (!root || mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0))
      continue;  // no small disk to fill here
    if (c.folder == "closed") fs::permissions(folder, closed);
    const ProgramResult run = run_program({"/bin/bash", "-c", c.command}, dir.path());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    if (!c.line.empty()) {
      EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
      EXPECT_FALSE(fs::exists(folder / "original.avi"));
    } else {
      // Either file may fill first; one line says which.
      // The file, its folder and the reason, once.
      const std::string in_folder = " in " + folder.string() + ": " + c.said;
      const bool original =
          run.out.find("cannot write original.avi" + in_folder) != std::string::npos;
      const bool adjusted =
          run.out.find("cannot write adjusted.avi" + in_folder) != std::string::npos;
      EXPECT_TRUE(original != adjusted) << run.out;
      for (const char* file : {"original.avi", "adjusted.avi"}) {
        const size_t held = read_all_frames(folder / file).size();
        EXPECT_GT(held, 0u) << file;
        EXPECT_LT(held, 120u) << file;
        // Closed: its index and counts written, its last frame whole.
        const std::string path = "'" + (folder / file).string() + "'";
        EXPECT_EQ(shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + path),
                  shell("ffprobe -v error -show_entries stream=duration -of csv=p=0 " + path))
            << file;
        EXPECT_NE(shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + path),
                  "N/A\n")
            << file;
        EXPECT_EQ(shell("ffmpeg -nostdin -v error -i " + path + " -f null - 2>&1"), "") << file;
      }
    }
    if (full) umount(folder.c_str());
  }
}

// Waits until the run has written this much, however long a busy machine
// takes to start it; false when it never did.
bool wait_for_size(const fs::path& path, uintmax_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  std::error_code error;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::file_size(path, error) > bytes && !error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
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
    EXPECT_TRUE(wait_for_size(dir / "adjusted.avi", 2000000)) << "the run never got under way";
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

// A shaken scene of 640x480 in H.264, in an MP4 with its index in front.
std::string h264_clip(const TempDir& dir, const std::string& name, int frames) {
  const std::string path = dir / name;
  EXPECT_TRUE(transcode(shaky_clip(dir, {640, 480}, frames), path,
                        {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}));
  return path;
}

// The number after "name": in summary.json; -1 when it is not there.
// (Read without std::regex, which the sanitizer build warns about.)
long summary_count(const fs::path& summary, const std::string& name) {
  const std::string text = read_file(summary);
  const std::string key = "\"" + name + "\":";
  size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  at = text.find_first_not_of(' ', at + key.size());
  if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[at]))) return -1;
  return std::stol(text.substr(at));
}

// An input that ends before the frames it declares is no success: the frames
// read are written, the line says how many could not be, and the status is 1.
// Matroska declares no count, only its duration. A cover picture in an audio
// file is no video.
TEST(CliFaults, AnInputCutShortFailsAndOneWithoutVideoIsRefused) {
  TempDir dir;
  const std::string mp4 = h264_clip(dir, "clip.mp4", 60);
  ASSERT_TRUE(transcode(mp4, dir / "clip.mkv", {"-c:v", "copy"}));
  for (const char* name : {"clip.mp4", "clip.mkv"}) {
    fs::copy_file(dir / name, dir / (std::string("cut-") + name));
    ASSERT_TRUE(truncate_file(dir / (std::string("cut-") + name), 0.5));
  }
  ASSERT_TRUE(run_ffmpeg({"-f",
                          "lavfi",
                          "-i",
                          "sine=duration=2",
                          "-f",
                          "lavfi",
                          "-i",
                          "testsrc=size=64x64:duration=1",
                          "-frames:v",
                          "1",
                          "-map",
                          "0",
                          "-map",
                          "1",
                          "-c:a",
                          "libmp3lame",
                          "-c:v",
                          "mjpeg",
                          "-disposition:v",
                          "attached_pic",
                          dir / "song.mp3"}));
  const char* const cut_short = "of the 60 frames the input declares could not be read\n";
  const struct {
    const char* input;
    int status;
    const char* line;      // on standard output, or (status 2) standard error
    const char* run = "";  // the run's option, where it reads the input twice
  } cases[] = {
      {"cut-clip.mp4", 1, cut_short},
      {"cut-clip.mkv", 1, cut_short},
      // Said once, not once a pass.
      {"cut-clip.mkv", 1, cut_short, "--follow"},
      {"cut-clip.mp4", 1, cut_short, "--border=crop"},
      {"clip.mkv", 0, ""},
      {"song.mp3", 2,
       "tavrin-cli: cannot read a video from song.mp3: its only picture is a cover picture "
       "attached to its audio, not a video\n"},
  };
  const auto count = [](const std::string& text, const std::string& line) {
    int found = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
      ++found;
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + c.run);
    const fs::path out = dir / (std::string("out-") + c.input + c.run);
    fs::create_directory(out);
    std::vector<std::string> argv = {tavrin_cli(), "stabilize", c.input, "--output-dir", out};
    if (*c.run) argv.push_back(c.run);
    const ProgramResult run = run_program(argv, dir.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string& said = c.status == 2 ? run.err : run.out;
    EXPECT_NE(said.find(c.line), std::string::npos) << said;
    if (c.status == 1) {
      EXPECT_EQ(count(run.out, c.line), 1) << run.out;
      EXPECT_EQ(count(run.err, c.line), 1) << run.err;
    }
    if (c.status == 0) {
      EXPECT_EQ(run.out.find("could not be read"), std::string::npos) << run.out;
    }
    const size_t written = c.status == 2 ? 0 : read_all_frames(out / "original.avi").size();
    if (c.status == 1) {
      EXPECT_GT(written, 10u) << c.input;
      EXPECT_LT(written, 60u) << c.input;
    }
    if (c.status == 0) {
      EXPECT_EQ(written, 60u);
    }
    if (c.status == 2) {
      EXPECT_FALSE(fs::exists(out / "original.avi"));
    }
  }
}

// On a terminal the progress line is cleared at the end of a run, also
// before the lines that say why a run failed, and never drawn after them.
TEST(CliFaults, TheProgressLineIsClearedAtTheEnd) {
  TempDir dir;
  const std::string clip = shaky_clip(dir, {640, 480}, 200);
  fs::copy_file(clip, dir / "cut.avi");
  ASSERT_TRUE(truncate_file(dir / "cut.avi", 0.6));
  for (const char* input : {clip.c_str(), "cut.avi"}) {
    SCOPED_TRACE(input);
    // script gives the run a terminal for standard error; the console lines
    // go to a file.
    const std::string command =
        "'" + tavrin_cli() + "' stabilize '" + input + "' --output-dir . > console.txt";
    run_program({"/usr/bin/script", "-q", "-e", "-c", command, "terminal.txt"}, dir.path());
    const std::string terminal = read_file(dir / "terminal.txt");
    const size_t drawn = terminal.rfind("frame ");
    ASSERT_NE(drawn, std::string::npos) << terminal;
    const size_t cleared = terminal.find("\r\033[K", drawn);
    EXPECT_NE(cleared, std::string::npos) << terminal;
    const size_t said = terminal.find("tavrin-cli: ");
    if (said != std::string::npos) {
      EXPECT_LT(cleared, said) << terminal;
    }
  }
}

// An AVI of MPEG-4 with B-frames hands out its last frame without a time
// stamp: the report places it one frame after the one before, as -o writes
// it, never at -1 s.
TEST(CliFaults, AFrameWithoutATimeStampFollowsTheOneBefore) {
  TempDir dir;
  const std::string clip = dir / "bframes.avi";
  ASSERT_TRUE(
      transcode(shaky_clip(dir, {320, 240}, 30), clip, {"-c:v", "mpeg4", "-bf", "2", "-q:v", "3"}));
  const ProgramResult run = run_program(
      {tavrin_cli(), "stabilize", clip, "-o", "out.mp4", "--report", "rep"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::ifstream rows(dir / "rep/motion.csv");
  std::vector<double> times;
  std::string line;
  for (std::getline(rows, line); std::getline(rows, line);)
    times.push_back(std::stod(line.substr(line.find(',') + 1)));
  ASSERT_EQ(times.size(), 30u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << "row " << i;
  EXPECT_NEAR(times[29] - times[28], 0.05, 1e-3) << "the last row at " << times[29];
  const std::string last =
      shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" +
            (dir / "out.mp4") + "' | sort -g | tail -1");
  ASSERT_FALSE(last.empty());
  EXPECT_NEAR(std::stod(last), times.back(), 1e-3);
}

// Every line that explains a status other than 0 also goes to standard
// error, after "tavrin-cli: ", so that a run whose console lines go to a file
// still says why on the terminal; the console lines stay as they were. A run
// that ends well says nothing more there.
TEST(CliFaults, TheLinesThatExplainAFailureAlsoGoToStandardError) {
  TempDir dir;
  const std::string shaky = shaky_clip(dir, {160, 120}, 12);
  SquaresClip squares = squares_in_quadrants({640, 480}, 1);
  squares.jumping = {0, 1, 2, 3};
  ASSERT_TRUE(write_frames(dir / "squares.avi", lossless_fourcc(), 20, squares.size, squares.frames,
                           [&](int i) { return squares.frame(i); }));
  fs::copy_file(h264_clip(dir, "whole.mp4", 60), dir / "cut.mp4");
  ASSERT_TRUE(truncate_file(dir / "cut.mp4", 0.5));
  fs::create_directories(dir / "folder/original.avi");
  fs::create_directory(dir / "out");
  fs::copy_file(shaky, dir / "out/adjusted.avi");
  const std::string cli = tavrin_cli();
  const struct {
    const char* name;
    std::vector<std::string> argv;
    int status;
    std::vector<std::string> lines;  // a part of each line that explains it
  } cases[] = {
      {"no feature left",
       {cli, "stabilize", "squares.avi"},
       1,
       {"cannot find valid features ! ", "Please restart program...."}},
      {"an input cut short",
       {cli, "stabilize", "cut.mp4"},
       1,
       {"of the 60 frames the input declares could not be read"}},
      {"a file that cannot be made",
       {cli, "stabilize", shaky, "--output-dir", "folder"},
       1,
       {"cannot create video file: original.avi in " + (dir / "folder") + ": Is a directory"}},
      {"a limit on file sizes",
       {"/bin/bash", "-c", "ulimit -f 20; exec '" + cli + "' stabilize whole.mp4 -o limited.mkv"},
       1,
       {"File too large, the run ends", "the run did not finish, so limited.mkv is not replaced"}},
      {"a report that cannot be written (a place that cannot take it is refused at once)",
       {"/bin/bash", "-c",
        "ulimit -f 40; exec '" + cli + "' stabilize '" + shaky + "' --report report"},
       1,
       {"cannot write the report into report: cannot write"}},
      {"an input that is an output",
       {cli, "stabilize", "out/adjusted.avi", "--output-dir", "out"},
       2,
       {"is this run's output file adjusted.avi"}},
      {"a run that ends well", {cli, "stabilize", shaky}, 0, {}},
  };
  for (const auto& c : cases) {
    const ProgramResult run = run_program(c.argv, dir.path());
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    if (c.lines.empty()) {
      EXPECT_EQ(run.err, "") << c.name;
      continue;
    }
    for (const std::string& part : c.lines) {
      const size_t at = run.out.find(part);
      ASSERT_NE(at, std::string::npos) << c.name << ": " << run.out;
      const size_t start =
          run.out.rfind('\n', at) == std::string::npos ? 0 : run.out.rfind('\n', at) + 1;
      const std::string line = run.out.substr(start, run.out.find('\n', at) - start);
      EXPECT_NE(run.err.find("tavrin-cli: " + line + "\n"), std::string::npos)
          << c.name << ": " << line << "\nnot in: " << run.err;
    }
  }
}

// What a failed -o run keeps never replaces a file the user has under that
// name, nor the salvage of an earlier run: it takes the first free name,
// and the line names that one.
TEST(CliFaults, ASalvageNeverReplacesAFile) {
  TempDir dir;
  ASSERT_TRUE(transcode(shaky_clip(dir, {160, 120}, 30), dir / "cut.mkv", {"-c:v", "libx264"}));
  ASSERT_TRUE(truncate_file(dir / "cut.mkv", 0.5));
  std::ofstream(dir / "keep.failed.mkv") << "mine";
  for (const char* kept : {"keep.failed-2.mkv", "keep.failed-3.mkv"}) {
    const ProgramResult run =
        run_program({tavrin_cli(), "stabilize", "cut.mkv", "-o", "keep.mkv"}, dir.path());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("the run did not finish, so keep.mkv is not replaced: what it wrote "
                           "is in " +
                           std::string(kept) + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_GT(read_all_frames(dir / kept).size(), 0u) << kept;
  }
  EXPECT_EQ(read_file(dir / "keep.failed.mkv"), "mine");
  EXPECT_GT(read_all_frames(dir / "keep.failed-2.mkv").size(), 0u) << "the earlier salvage";
  EXPECT_FALSE(fs::exists(dir / "keep.mkv"));
}

// A limit on file sizes (ulimit -f) is a full disk: writes past it fail. The
// run ends with 1 and a line instead of dying by SIGXFSZ, and the report
// counts the frames the kept file holds (an MP4 without its index holds
// none; a Matroska file holds those before the limit).
TEST(CliFaults, AFileSizeLimitFailsTheRunAndTheReportCountsWhatTheFileHolds) {
  TempDir dir;
  const std::string clip = h264_clip(dir, "clip.mp4", 90);
  for (const char* output : {"out.mp4", "out.mkv"}) {
    const ProgramResult run =
        run_program({"/bin/bash", "-c",
                     "ulimit -f 100; exec '" + tavrin_cli() + "' stabilize clip.mp4 -o " + output +
                         " --report report-" + output},
                    dir.path());
    EXPECT_EQ(run.status, 1) << output << ": " << run.err;
    // The file, its folder and the reason (where the limit came: a frame,
    // or the file's end).
    const std::string line = std::string("cannot write ") + output + " in " + dir.path().string();
    const size_t said = run.out.find(line);
    ASSERT_NE(said, std::string::npos) << run.out;
    const std::string rest = run.out.substr(said, run.out.find('\n', said) - said);
    EXPECT_EQ(rest.substr(rest.size() - 30), ": File too large, the run ends") << rest;
    // The file the line names.
    const std::string kept_in = "what it wrote is in ";
    const size_t at = run.out.find(kept_in);
    ASSERT_NE(at, std::string::npos) << run.out;
    const size_t from = at + kept_in.size();
    const std::string kept = run.out.substr(from, run.out.find('\n', from) - from);
    const long held = static_cast<long>(read_all_frames(dir / kept).size());
    EXPECT_LT(held, 90) << output;
    if (std::string(output) == "out.mkv") {
      EXPECT_GT(held, 10) << kept;
    }
    EXPECT_EQ(summary_count(fs::path(dir / ("report-" + std::string(output))) / "summary.json",
                            "frames_written"),
              held)
        << output;
  }
}

// A report that a limit on file sizes cuts: each file past the limit is
// named with the reason, keeps the file it had before and leaves no part of
// the new one; the path plot is tried as the motion plot is.
TEST(CliFaults, AReportPastAFileSizeLimitNamesTheReasonAndLeavesNothingHalfWritten) {
  TempDir dir;
  const std::string clip = h264_clip(dir, "clip.mp4", 40);
  const fs::path report = dir / "report";
  fs::create_directory(report);
  const std::vector<std::string> plots = {"motion.png", "motion.svg", "path.png", "path.svg"};
  for (const std::string& name : plots) std::ofstream(report / name) << "earlier";
  const ProgramResult run =
      run_program({"/bin/bash", "-c",
                   "ulimit -f 64; exec '" + tavrin_cli() +
                       "' stabilize clip.mp4 --follow -o out.avi --report report"},
                  dir.path());
  EXPECT_EQ(run.status, 1) << run.err;
  for (const std::string& name : plots) {
    EXPECT_NE(run.out.find("cannot write the report into report: cannot write " +
                           (report / name).string() + ": File too large\n"),
              std::string::npos)
        << name << ": " << run.out;
    EXPECT_EQ(read_file(report / name), "earlier") << name;
  }
  EXPECT_GT(summary_count(report / "summary.json", "frames_read"), 0);  // complete
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(report)) entries += !entry.is_directory();
  EXPECT_EQ(entries, 6u) << "a partial file was left";
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Few threads allowed (RLIMIT_NPROC, held only for a user other than root):
// the thread budget shares out what may be started, so the run goes through
// where a library's worker would fail to start and abort it.
TEST(CliFaults, FewThreadsAllowedStillStabilize) {
  if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
    GTEST_SKIP() << "needs root and setpriv to run as nobody";
  TempDir dir;
  const std::string clip = h264_clip(dir, "clip.mp4", 30);
  fs::permissions(dir.path(), fs::perms::all);
  for (const int threads : {12, 20, 40}) {
    const std::string output = "out" + std::to_string(threads) + ".mp4";
    const ProgramResult run = run_program({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                           "--clear-groups", "/bin/bash", "-c",
                                           "ulimit -u " + std::to_string(threads) + "; exec '" +
                                               tavrin_cli() + "' stabilize clip.mp4 -o " + output},
                                          dir.path());
    EXPECT_EQ(run.status, 0) << threads << " threads: " << run.err;
    EXPECT_EQ(read_all_frames(dir / output).size(), 30u) << threads << " threads";
  }
}

// Little address space (ulimit -v): whatever runs out, the run ends with a
// line and status 1 (or 2 for an input it cannot open), never by a signal.
TEST(CliFaults, LittleAddressSpaceEndsWithALineNotACrash) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory needs the whole address space";
  TempDir dir;
  const std::string clip = h264_clip(dir, "clip.mp4", 30);
  for (long kb = 380000; kb <= 1400000; kb += 60000) {
    const ProgramResult run = run_program({"/bin/bash", "-c",
                                           "ulimit -v " + std::to_string(kb) + "; exec '" +
                                               tavrin_cli() + "' stabilize clip.mp4 -o out.mp4"},
                                          dir.path());
    EXPECT_LT(run.status, 128) << kb << " KB: " << run.err;
    if (run.status != 0) {
      EXPECT_TRUE(run.err.find("tavrin-cli: ") != std::string::npos ||
                  run.out.find("the run ends") != std::string::npos ||
                  run.out.find("the run failed") != std::string::npos)
          << kb << " KB: " << run.out << run.err;
    }
  }
}

}  // namespace
