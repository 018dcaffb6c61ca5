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

}  // namespace
