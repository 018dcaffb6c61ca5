// What tavrin-cli reads of its input: the one stream of a file of several
// videos that is its video, the frames a file whose time line starts late
// declares, an input replaced while --follow plans its path, and standard
// input or a FIFO in place of a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/phone_clip.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/shaken_scene.h"

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A lossless shaken clip.
std::string shaky_clip(const TempDir& dir, const std::string& name, cv::Size size, int frames,
                       uint64_t seed = 1) {
  ShakeOptions options;
  options.size = size;
  options.frames = frames;
  options.seed = seed;
  const std::string path = dir / name;
  EXPECT_TRUE(write_clip(ShakenScene(options), path, lossless_fourcc(), 20.0));
  return path;
}

// "WIDTHxHEIGHT FRAMES" of a file's first video stream, as ffprobe counts.
std::string video_shape(const std::string& path) {
  std::string out = shell(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=width,height,nb_read_frames -of csv=p=0:s=x " +
      quoted(path));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  const size_t last = out.rfind('x');
  return last == std::string::npos ? out : out.substr(0, last) + " " + out.substr(last + 1);
}

// Two video streams, 160x120 of 20 frames and 320x240 of 30: the video is
// the first one marked default (both may be, as cameras mark them), else
// the first; the output holds it, and the other is named as left out.
TEST(CliInput, OfTwoVideoStreamsTheDefaultOneIsTheVideo) {
  TempDir dir;
  const std::string small = shaky_clip(dir, "small.avi", {160, 120}, 20, 1);
  const std::string large = shaky_clip(dir, "large.avi", {320, 240}, 30, 2);
  struct Case {
    const char* file;
    const char* dispositions;  // of stream 0 and stream 1
    const char* shape;         // of the output's video
    const char* left_out;      // the other stream
  } cases[] = {
      {"both.mp4", "default default", "160x120 20", "stream 1 (video, h264)"},
      {"both.mov", "default default", "160x120 20", "stream 1 (video, h264)"},
      {"both.mkv", "default default", "160x120 20", "stream 1 (video, h264)"},
      {"second.mkv", "0 default", "320x240 30", "stream 0 (video, h264)"},
      {"second.mp4", "0 default", "320x240 30", "stream 0 (video, h264)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string input = dir / c.file;
    const std::string dispositions = c.dispositions;
    const size_t space = dispositions.find(' ');
    shell("ffmpeg -nostdin -v error -y -i " + quoted(small) + " -i " + quoted(large) +
          " -map 0:v -map 1:v -c:v libx264 -pix_fmt yuv420p -disposition:v:0 " +
          dispositions.substr(0, space) + " -disposition:v:1 " + dispositions.substr(space + 1) +
          " " + quoted(input));
    ASSERT_TRUE(fs::exists(input));
    const std::string out = dir / ("out-" + std::string(c.file));
    const ProgramResult result =
        run_program({tavrin_cli(), "stabilize", input, "-o", out}, dir.path());
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(video_shape(out), c.shape);
    EXPECT_NE(result.out.find(out + " leaves out the source's " + c.left_out + "\n"),
              std::string::npos)
        << result.out;
  }
}

// How many video frames a file holds, as ffprobe decodes them.
int frames_in(const std::string& path) {
  const std::string shape = video_shape(path);
  const size_t space = shape.find(' ');
  return space == std::string::npos ? -1 : std::stoi(shape.substr(space + 1));
}

// A trimmed Matroska file whose time line starts late (moved by 5 s, or cut
// by -ss and copied) declares the frames from its start on: every mode
// reads them all and ends with 0. Cut short, it still falls short.
TEST(CliInput, AMatroskaFileThatStartsLateDeclaresTheFramesItHolds) {
  TempDir dir;
  const std::string h264 = dir / "full.mkv";
  shell("ffmpeg -nostdin -v error -i " + quoted(shaky_clip(dir, "clip.avi", {320, 240}, 60)) +
        " -c:v libx264 -pix_fmt yuv420p -g 10 " + quoted(h264));
  const std::string moved = dir / "moved.mkv", trimmed = dir / "trimmed.mkv";
  shell("ffmpeg -nostdin -v error -i " + quoted(h264) + " -c copy -output_ts_offset 5 " +
        quoted(moved));
  shell("ffmpeg -nostdin -v error -i " + quoted(h264) + " -ss 1 -c copy " + quoted(trimmed));
  for (const std::string& input : {moved, trimmed}) {
    const int frames = frames_in(input);
    ASSERT_GT(frames, 20) << input;
    for (const std::vector<std::string>& mode : std::vector<std::vector<std::string>>{
             {}, {"-o", "out.mkv"}, {"-o", "out.mkv", "--follow"}}) {
      std::vector<std::string> args = {tavrin_cli(), "stabilize", input};
      args.insert(args.end(), mode.begin(), mode.end());
      SCOPED_TRACE(input + (mode.empty() ? "" : " " + mode.back()));
      const ProgramResult result = run_program(args, dir.path());
      EXPECT_EQ(result.status, 0) << result.out << result.err;
      EXPECT_EQ(result.out.find("could not be read"), std::string::npos) << result.out;
      EXPECT_EQ(frames_in(dir / (mode.empty() ? "adjusted.avi" : "out.mkv")), frames);
    }
  }
  // The 60 frames at 20 fps from 5 s to 8 s, cut short.
  const std::string cut = dir / "cut.mkv";
  fs::copy_file(moved, cut);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  const ProgramResult result = run_program({tavrin_cli(), "stabilize", cut}, dir.path());
  EXPECT_EQ(result.status, 1);
  const int read = frames_in(dir / "adjusted.avi");
  EXPECT_NE(result.out.find(std::to_string(60 - read) +
                            " of the 60 frames the input declares could not be read\n"),
            std::string::npos)
      << result.out;
}

// tavrin-cli started by bash with `feed` before it (a pipe into it), in
// the folder.
ProgramResult run_fed(const TempDir& dir, const std::string& feed, const std::string& args) {
  return run_program({"/bin/bash", "-c", feed + " exec " + quoted(tavrin_cli()) + " " + args},
                     dir.path());
}

// A pipe is read as it comes, for a single pass: standard input ("-" or
// /dev/stdin) and a FIFO give the frames the file gives (the same
// stabilized file); an MP4 whose index follows its media cannot be, and the
// line says why; the runs that read their input twice are refused.
TEST(CliInput, APipeIsReadOnceAsItComes) {
  TempDir dir;
  const std::string clip = shaky_clip(dir, "clip.avi", {320, 240}, 40);
  const std::string h264 = "-c:v libx264 -pix_fmt yuv420p ";
  shell("ffmpeg -nostdin -v error -i " + quoted(clip) + " " + h264 + "-movflags +faststart " +
        quoted(dir / "fast.mp4"));
  // Lossless and large, so that no buffer of the demuxer holds it whole (a
  // file of less than 64 KiB reads from a pipe all the same).
  shell("ffmpeg -nostdin -v error -i " + quoted(shaky_clip(dir, "large.avi", {640, 480}, 40)) +
        " " + h264 + "-qp 0 " + quoted(dir / "late.mp4"));
  ASSERT_GT(fs::file_size(dir / "late.mp4"), 1u << 20);
  shell("ffmpeg -nostdin -v error -i " + quoted(clip) + " " + h264 + quoted(dir / "clip.ts"));
  ASSERT_EQ(shell("mkfifo " + quoted(dir / "fifo") + " && echo made"), "made\n");
  for (const char* file : {"fast.mp4", "clip.ts"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(run_program({tavrin_cli(), "stabilize", dir / file}, dir.path()).status, 0);
    const std::string expected = read_file(dir / "adjusted.avi");
    ASSERT_FALSE(expected.empty());
    struct Feed {
      std::string feed;  // the shell's words before tavrin-cli
      std::vector<std::string> names;
    } feeds[] = {{"cat " + std::string(file) + " |", {"-", "/dev/stdin"}},
                 {"cat " + std::string(file) + " > fifo &", {"fifo"}}};
    for (const Feed& feed : feeds)
      for (const std::string& name : feed.names) {
        SCOPED_TRACE(feed.feed + " " + name);
        fs::remove(dir / "adjusted.avi");
        const ProgramResult result = run_fed(dir, feed.feed, "stabilize " + name);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(read_file(dir / "adjusted.avi"), expected);
      }
  }

  // -o holds the video alone, and says so.
  const ProgramResult output = run_fed(dir, "cat fast.mp4 |", "stabilize - -o out.mp4");
  EXPECT_EQ(output.status, 0) << output.err;
  EXPECT_EQ(video_shape(dir / "out.mp4"), "320x240 40");
  EXPECT_NE(output.out.find("out.mp4 holds the video alone, in 8 bits: /dev/stdin is a pipe, read "
                            "once for its frames, so its sound, subtitles, tags and colour are "
                            "not copied\n"),
            std::string::npos)
      << output.out;
  // In a batch too: the inputs are looked at before the first run, and the
  // pipe's frames are left for its own.
  const ProgramResult batch =
      run_fed(dir, "cat fast.mp4 |", "stabilize - clip.avi -o '{stem}.b.mp4'");
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(video_shape(dir / "stdin.b.mp4"), "320x240 40");

  struct Refused {
    const char* feed;
    const char* args;
    std::string err;
  } refused[] = {
      {"cat late.mp4 |", "stabilize -",
       "tavrin-cli: cannot read a video from /dev/stdin: an MP4 or MOV whose index (moov) comes "
       "after its media cannot be read from a pipe: give the file itself, or one written with "
       "-movflags +faststart\n"},
      {"cat late.mp4 > fifo &", "stabilize fifo",
       "tavrin-cli: cannot read a video from fifo: an MP4 or MOV whose index (moov) comes after "
       "its media cannot be read from a pipe: give the file itself, or one written with "
       "-movflags +faststart\n"},
      {"cat fast.mp4 |", "stabilize - -o twice.mp4 --follow",
       "tavrin-cli: --follow reads its input twice, so it needs a file: /dev/stdin is a pipe, "
       "which gives its bytes once\n"},
      {"cat fast.mp4 |", "stabilize /dev/stdin --border crop",
       "tavrin-cli: --border crop reads its input twice, so it needs a file: /dev/stdin is a "
       "pipe, which gives its bytes once\n"},
      {"cat fast.mp4 |", "stabilize - --rolling-shutter 0.5",
       "tavrin-cli: --rolling-shutter reads its input twice, so it needs a file: /dev/stdin is a "
       "pipe, which gives its bytes once\n"},
      {"cat fast.mp4 |", "stabilize - -o twice.mp4 --strict-streams",
       "tavrin-cli: twice.mp4 cannot keep the streams of /dev/stdin, a pipe read once for its "
       "frames; with --strict-streams the run does not start\n"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(std::string(c.feed) + " " + c.args);
    fs::remove(dir / "adjusted.avi");
    const ProgramResult result = run_fed(dir, c.feed, c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.err);
    EXPECT_FALSE(fs::exists(dir / "adjusted.avi"));
    EXPECT_FALSE(fs::exists(dir / "twice.mp4"));
  }
}

}  // namespace
