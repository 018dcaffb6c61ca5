// The file source on FFmpeg's libraries, on real files: ordinary clips give
// the frames OpenCV's capture gives; damaged and truncated files give every
// frame that decodes and say what was skipped; rotated MP4s give the picture
// players show; a size change gives frames at both sizes (and the run ends
// there); what is not a video does not open, and nothing is printed.
#include "io/ffmpeg_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "cli/headless_host.h"
#include "io/read_ahead_source.h"
#include "io/video_source.h"
#include "tests/support/temp_dir.h"
#include "tools/clip_writer.h"
#include "tools/damaged_clip.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"

namespace {

struct ReadOut {
  std::vector<cv::Mat> frames;
  std::vector<double> timestamps;
  std::vector<std::string> notices;  // "<frames read so far>: <line>", in order
};

ReadOut read_out(FrameSource& source) {
  ReadOut out;
  cv::Mat frame;
  for (;;) {
    const bool got = source.read(frame);
    if (got) {
      out.frames.push_back(frame.clone());
      out.timestamps.push_back(source.timestamp());
    }
    std::istringstream lines(source.take_notice());
    for (std::string line; std::getline(lines, line);)
      out.notices.push_back(std::to_string(out.frames.size()) + ": " + line);
    if (!got) return out;
  }
}

ReadOut read_file(const std::string& path) {
  FfmpegFileSource source(path);
  EXPECT_TRUE(source.is_opened()) << path;
  return read_out(source);
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// A shaken scene, lossless (FFV1 in AVI).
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

std::string h264(const TempDir& dir, const std::string& source, const std::string& name,
                 std::vector<std::string> extra = {}) {
  std::vector<std::string> arguments = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "12"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  const std::string path = dir / name;
  EXPECT_TRUE(transcode(source, path, arguments)) << name;
  return path;
}

struct OrdinaryCase {
  const char* name;
  cv::Size clip;  // the lossless clip's size
  // What the clip is turned into: nothing (it is used as it is), or the file
  // name and ffmpeg's arguments; and the size of its frames.
  const char* file;
  std::vector<std::string> codec;
  cv::Size size;
};

void PrintTo(const OrdinaryCase& c, std::ostream* out) { *out << c.name; }

class OrdinaryFiles : public ::testing::TestWithParam<OrdinaryCase> {};

// Frame by frame the same bytes as cv::VideoCapture, the same size, count
// and rate; time stamps one frame apart.
TEST_P(OrdinaryFiles, GiveTheFramesOfOpenCvsCapture) {
  const OrdinaryCase& c = GetParam();
  TempDir dir;
  std::string path = shaky_clip(dir, "source.avi", c.clip, 30);
  if (c.file[0] != '\0') {
    const std::string lossless = path;
    path = dir / c.file;
    ASSERT_TRUE(transcode(lossless, path, c.codec));
  }
  const std::vector<cv::Mat> expected = read_all_frames(path);
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  ASSERT_EQ(expected.size(), 30u);

  FfmpegFileSource source(path);
  ASSERT_TRUE(source.is_opened());
  EXPECT_EQ(source.frame_size(), c.size);
  EXPECT_EQ(source.frame_count(), static_cast<long>(capture.get(cv::CAP_PROP_FRAME_COUNT)));
  EXPECT_NEAR(source.frame_rate(), capture.get(cv::CAP_PROP_FPS), 1e-9);
  const ReadOut out = read_out(source);
  ASSERT_EQ(out.frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_TRUE(same_pixels(out.frames[i], expected[i])) << "frame " << i;
  EXPECT_TRUE(out.notices.empty());
  for (size_t i = 1; i < out.timestamps.size(); ++i)
    EXPECT_NEAR(out.timestamps[i] - out.timestamps[i - 1], 1.0 / source.frame_rate(), 1e-9)
        << "frame " << i;
}

const std::vector<std::string> kH264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};

INSTANTIATE_TEST_SUITE_P(
    Clips, OrdinaryFiles,
    ::testing::Values(
        OrdinaryCase{"ffv1_avi", {320, 240}, "", {}, {320, 240}},
        OrdinaryCase{"ffv1_odd_size_mkv",
                     {320, 240},
                     "clip.mkv",
                     {"-vf", "crop=319:239:0:0", "-c:v", "ffv1"},
                     {319, 239}},
        OrdinaryCase{"h264_mp4", {320, 240}, "clip.mp4", kH264, {320, 240}},
        // 322 is no whole number of macroblocks, nor of swscale's blocks.
        OrdinaryCase{"h264_322_wide_mp4", {322, 242}, "clip.mp4", kH264, {322, 242}},
        OrdinaryCase{"h264_yuv444_odd_size_mp4",
                     {320, 240},
                     "clip.mp4",
                     {"-vf", "crop=319:239:0:0", "-c:v", "libx264", "-pix_fmt", "yuv444p"},
                     {319, 239}},
        OrdinaryCase{"h264_1080p_mkv",
                     {1920, 1080},
                     "clip.mkv",
                     {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
                     {1920, 1080}},
        OrdinaryCase{"mpeg4_avi",
                     {322, 242},
                     "clip.avi",
                     {"-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p"},
                     {322, 242}}),
    [](const auto& info) { return std::string(info.param.name); });

// The PIM1 files of our own writer, as the runs write them.
TEST(FfmpegFileSource, ReadsOurOwnPim1Files) {
  TempDir dir;
  ShakeOptions options;
  options.size = {320, 240};
  options.frames = 24;
  const std::string path = dir / "original.avi";
  ASSERT_TRUE(
      write_clip(ShakenScene(options), path, cv::VideoWriter::fourcc('P', 'I', 'M', '1'), 20.0));
  const std::vector<cv::Mat> expected = read_all_frames(path);
  const ReadOut out = read_file(path);
  ASSERT_EQ(out.frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(same_pixels(out.frames[i], expected[i])) << "frame " << i;
}

// Bytes overwritten inside an H.264 MP4: reading goes on past the damage,
// every frame is either read or told as skipped, the frames before the
// damage are the clean file's, and nothing is printed.
TEST(FfmpegFileSource, SkipsDamagedFramesAndSaysHowMany) {
  TempDir dir;
  const std::string clean = h264(dir, shaky_clip(dir, "clip.avi", {320, 240}, 59), "clean.mp4");
  const std::string damaged = dir / "damaged.mp4";
  std::filesystem::copy_file(clean, damaged);
  ASSERT_TRUE(overwrite_bytes(damaged, 0.5, 3000));
  const std::vector<cv::Mat> expected = read_all_frames(clean);
  const size_t opencv_count = read_all_frames(damaged).size();

  testing::internal::CaptureStderr();
  const ReadOut out = read_file(damaged);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  ASSERT_EQ(out.notices.size(), 1u) << ::testing::PrintToString(out.notices);
  // "<frames read>: skipped <n> damaged frame(s) before frame <k>"
  size_t told_at = 0, first_after = 0;
  long skipped = 0;
  char noun[8] = "";
  ASSERT_EQ(std::sscanf(out.notices[0].c_str(), "%zu: skipped %ld damaged %7s before frame %zu",
                        &told_at, &skipped, noun, &first_after),
            4)
      << out.notices[0];
  EXPECT_STREQ(noun, skipped == 1 ? "frame" : "frames");
  EXPECT_GT(skipped, 0);
  // The notice is due at most one frame after the stretch.
  EXPECT_LE(told_at, first_after + 1);
  EXPECT_NEAR(static_cast<double>(out.frames.size() + skipped), 59.0, 1.0);
  EXPECT_GE(out.frames.size(), opencv_count);
  EXPECT_GE(out.frames.size(), 40u);
  // Frames well before the damage are untouched.
  ASSERT_GT(first_after, 6u);
  for (size_t i = 0; i + 6 < first_after; ++i)
    EXPECT_TRUE(same_pixels(out.frames[i], expected[i])) << "frame " << i;
}

// What the source says of a file: frames an MP4's edit list hides (a cut
// made with stream copy off a keyframe keeps the frames from the keyframe
// before it) are no damage and go unsaid, and the frames shown are those
// from the cut on; damage inside the file is said as ever.
TEST(FfmpegFileSource, SaysOnlyOfFramesLostToDamage) {
  struct Case {
    const char* what;
    // The clean H.264 MP4 of 60 frames at 20 fps (a keyframe every 12) into
    // the file read.
    std::function<std::string(const TempDir&, const std::string&)> make;
    size_t first_shown;  // the clean file's frame the file read starts at
    size_t frames;       // how many it gives
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {"a cut at 1.3 s, two frames after a keyframe",
       [](const TempDir& dir, const std::string& clean) {
         const std::string cut = dir / "cut.mp4";
         EXPECT_TRUE(run_ffmpeg({"-ss", "1.3", "-i", clean, "-c", "copy", cut}));
         return cut;
       },
       26,
       34,
       {}},
      {"bytes overwritten halfway",
       [](const TempDir& dir, const std::string& clean) {
         const std::string damaged = dir / "damaged.mp4";
         std::filesystem::copy_file(clean, damaged);
         EXPECT_TRUE(overwrite_bytes(damaged, 0.5, 3000));
         return damaged;
       },
       0,
       55,  // and 5 told as skipped
       {"27: skipped 4 damaged frames before frame 26",
        "30: skipped 1 damaged frame before frame 29"}},
  };
  TempDir dir;
  const std::string clean = h264(dir, shaky_clip(dir, "clip.avi", {320, 240}, 60), "clean.mp4");
  const std::vector<cv::Mat> expected = read_all_frames(clean);
  for (const Case& c : cases) {
    const ReadOut out = read_file(c.make(dir, clean));
    EXPECT_EQ(out.notices, c.notices) << c.what;
    EXPECT_EQ(out.frames.size(), c.frames) << c.what;
    // The first frames shown are the clean file's from the cut on.
    ASSERT_GE(out.frames.size(), 10u) << c.what;
    for (size_t i = 0; i < 10; ++i)
      EXPECT_TRUE(same_pixels(out.frames[i], expected[c.first_shown + i]))
          << c.what << ": frame " << i;
  }
}

// Noise in place of every packet (the index at the end intact): after
// kMaxErrorsInARow errors in a row the source gives up, drains, and ends;
// all 400 frames are told as lost, and nothing is printed.
TEST(FfmpegFileSource, GivesUpAfterTooManyErrorsInARow) {
  TempDir dir;
  const std::string path = h264(dir, shaky_clip(dir, "clip.avi", {64, 48}, 400), "clip.mp4");
  const auto size = std::filesystem::file_size(path);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t index = bytes.rfind("moov");
  ASSERT_NE(index, std::string::npos);
  const double from = 400.0 / static_cast<double>(size);
  ASSERT_TRUE(overwrite_bytes(path, from, index - 4 - 400));

  testing::internal::CaptureStderr();
  const ReadOut out = read_file(path);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  long told = static_cast<long>(out.frames.size());
  for (const auto& notice : out.notices) {
    long count = 0;
    if (std::sscanf(notice.c_str(), "%*u: skipped %ld", &count) == 1 ||
        std::sscanf(notice.c_str(), "%*u: %ld of the 400 frames", &count) == 1)
      told += count;
  }
  EXPECT_LT(out.frames.size(), 20u);
  EXPECT_EQ(told, 400) << ::testing::PrintToString(out.notices);
}

struct TruncatedCase {
  const char* name;
  const char* file;
  std::vector<std::string> codec;
};

void PrintTo(const TruncatedCase& c, std::ostream* out) { *out << c.name; }

class TruncatedFiles : public ::testing::TestWithParam<TruncatedCase> {};

// A file cut at 60 %: every frame that decodes comes out (at least what
// OpenCV's capture gets, all of them the clean file's frames but the last,
// which may be cut), and the end is the end of the data.
TEST_P(TruncatedFiles, GiveEveryFrameThatDecodes) {
  const TruncatedCase& c = GetParam();
  TempDir dir;
  const std::string clean = dir / c.file;
  ASSERT_TRUE(transcode(shaky_clip(dir, "source.avi", {320, 240}, 40), clean, c.codec));
  const std::vector<cv::Mat> expected = read_all_frames(clean);
  const std::string cut = dir / (std::string("cut-") + c.file);
  std::filesystem::copy_file(clean, cut);
  ASSERT_TRUE(truncate_file(cut, 0.6));

  const ReadOut out = read_file(cut);
  EXPECT_GE(out.frames.size(), read_all_frames(cut).size());
  EXPECT_GE(out.frames.size(), 8u);
  EXPECT_LT(out.frames.size(), 40u);
  for (size_t i = 0; i + 1 < out.frames.size(); ++i)
    EXPECT_TRUE(same_pixels(out.frames[i], expected[i])) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Containers, TruncatedFiles,
    ::testing::Values(TruncatedCase{"ffv1_avi", "clip.avi", {"-c:v", "ffv1"}},
                      TruncatedCase{"ffv1_mkv", "clip.mkv", {"-c:v", "ffv1"}},
                      TruncatedCase{
                          "h264_mp4_faststart",
                          "clip.mp4",
                          {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}},
                      TruncatedCase{"mpeg1_avi", "clip.avi", {"-c:v", "mpeg1video", "-q:v", "3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The file says how many frames it holds: those it could not give are told.
TEST(FfmpegFileSource, TellsTheFramesACutFileLacks) {
  TempDir dir;
  const std::string path = shaky_clip(dir, "clip.avi", {320, 240}, 40);
  ASSERT_TRUE(truncate_file(path, 0.5));
  const ReadOut out = read_file(path);
  ASSERT_FALSE(out.notices.empty());
  EXPECT_EQ(out.notices.back(), std::to_string(out.frames.size()) + ": " +
                                    std::to_string(40 - out.frames.size()) +
                                    " of the 40 frames the input declares could not be read");
}

// A Matroska file whose time line starts at 5 s (a trimmed file) declares
// the frames from there on: its count is theirs, and reading them all tells
// of nothing lost.
TEST(FfmpegFileSource, CountsAFileThatStartsLateFromItsStart) {
  TempDir dir;
  const std::string moved = dir / "moved.mkv";
  ASSERT_TRUE(transcode(shaky_clip(dir, "clip.avi", {320, 240}, 40), moved,
                        {"-c:v", "ffv1", "-output_ts_offset", "5"}));
  FfmpegFileSource source(moved);
  ASSERT_TRUE(source.is_opened());
  EXPECT_EQ(source.frame_count(), 40);
  const ReadOut out = read_out(source);
  EXPECT_EQ(out.frames.size(), 40u);
  EXPECT_TRUE(out.notices.empty()) << out.notices.front();
  EXPECT_FALSE(source.fell_short());
  EXPECT_NEAR(out.timestamps.front(), 5.0, 1e-9);
}

class RotatedFiles : public ::testing::TestWithParam<int> {};

// A phone's MP4 turned by 90, 180 or 270 degrees: the frames are the clean
// file's turned that way, as the ffmpeg command (a player) shows them, and
// frame_size() is the turned size.
TEST_P(RotatedFiles, GiveThePictureAPlayerShows) {
  const int degrees = GetParam();
  TempDir dir;
  const std::string clean = h264(dir, shaky_clip(dir, "clip.avi", {320, 240}, 12), "clean.mp4");
  const std::string rotated = dir / "rotated.mp4";
  std::filesystem::copy_file(clean, rotated);
  ASSERT_TRUE(set_mp4_rotation(rotated, degrees));
  const std::vector<cv::Mat> upright = read_all_frames(clean);
  const cv::RotateFlags turn = degrees == 90    ? cv::ROTATE_90_CLOCKWISE
                               : degrees == 180 ? cv::ROTATE_180
                                                : cv::ROTATE_90_COUNTERCLOCKWISE;

  FfmpegFileSource source(rotated);
  ASSERT_TRUE(source.is_opened());
  EXPECT_EQ(source.rotation(), degrees);
  EXPECT_EQ(source.frame_size(), degrees == 180 ? cv::Size(320, 240) : cv::Size(240, 320));
  const ReadOut out = read_out(source);
  ASSERT_EQ(out.frames.size(), upright.size());
  for (size_t i = 0; i < upright.size(); ++i) {
    cv::Mat turned;
    cv::rotate(upright[i], turned, turn);
    EXPECT_TRUE(same_pixels(out.frames[i], turned)) << "frame " << i;
  }

  const std::string shown = dir / "shown.png";
  ASSERT_TRUE(run_ffmpeg({"-i", rotated, "-frames:v", "1", shown}));
  const cv::Mat player = cv::imread(shown);
  ASSERT_EQ(player.size(), out.frames[0].size());
  EXPECT_GT(psnr(player, out.frames[0]), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Turns, RotatedFiles, ::testing::Values(90, 180, 270));

struct SizeChange {
  cv::Size first, second;
};

void PrintTo(const SizeChange& c, std::ostream* out) {
  *out << c.first.width << "x" << c.first.height << "_to_" << c.second.width << "x"
       << c.second.height;
}

class SizeChanges : public ::testing::TestWithParam<SizeChange> {};

std::string size_change_clip(const TempDir& dir, const SizeChange& c) {
  const std::string first = h264(dir, shaky_clip(dir, "a.avi", c.first, 10, 1), "a.ts");
  const std::string second = h264(dir, shaky_clip(dir, "b.avi", c.second, 10, 2), "b.ts");
  const std::string joined = dir / "joined.ts";
  EXPECT_TRUE(join_clips({first, second}, joined));
  return joined;
}

// Two clips of different sizes in one stream: each frame at its own size,
// the second part's frames those of the second clip alone.
TEST_P(SizeChanges, GiveEachFrameAtItsOwnSize) {
  const SizeChange& c = GetParam();
  TempDir dir;
  const std::string joined = size_change_clip(dir, c);
  const std::vector<cv::Mat> second = read_all_frames(dir / "b.ts");
  ASSERT_EQ(second.size(), 10u);

  FfmpegFileSource source(joined);
  ASSERT_TRUE(source.is_opened());
  EXPECT_EQ(source.frame_size(), c.first);
  const ReadOut out = read_out(source);
  ASSERT_EQ(out.frames.size(), 20u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(out.frames[i].size(), c.first) << "frame " << i;
  for (size_t i = 0; i < 10; ++i)
    EXPECT_TRUE(same_pixels(out.frames[10 + i], second[i])) << "frame " << 10 + i;
  EXPECT_TRUE(out.notices.empty());
}

INSTANTIATE_TEST_SUITE_P(BothWays, SizeChanges,
                         ::testing::Values(SizeChange{{320, 240}, {160, 120}},
                                           SizeChange{{160, 120}, {320, 240}}));

// Through tavrin-cli's host and a file run: the run sees the new size and
// ends there.
TEST(FfmpegFileSource, ARunEndsAtTheSizeChange) {
  TempDir dir;
  const std::string joined = size_change_clip(dir, {{320, 240}, {160, 120}});
  HeadlessOptions options;
  options.input = joined;
  options.output_dir = (dir.path() / "out").string();
  std::filesystem::create_directories(options.output_dir);
  std::ostringstream console;
  class CaughtHost : public HeadlessHost {
   public:
    CaughtHost(HeadlessOptions options, std::ostringstream& console)
        : HeadlessHost(std::move(options)), console_(console) {}
    std::ostream& out() override { return console_; }

   private:
    std::ostringstream& console_;
  } host(options, console);
  EXPECT_EQ(host.run(RunKind::kFile), RunEnd::kFailure);
  EXPECT_NE(console.str().find("frame size changed from 320x240 to 160x120, the run ends"),
            std::string::npos)
      << console.str();
  EXPECT_EQ(read_all_frames(options.output_dir + "/original.avi").size(), 10u);
}

// The read-ahead source hands on each notice after the frame it came after,
// and the last one after the end.
TEST(FfmpegFileSource, NoticesKeepTheirPlaceThroughTheReadAhead) {
  TempDir dir;
  const std::string clean = h264(dir, shaky_clip(dir, "clip.avi", {320, 240}, 59), "clean.mp4",
                                 {"-movflags", "+faststart"});
  ASSERT_TRUE(overwrite_bytes(clean, 0.5, 3000));
  ASSERT_TRUE(truncate_file(clean, 0.9));
  const ReadOut direct = read_file(clean);
  ASSERT_FALSE(direct.notices.empty());
  ReadAheadSource ahead(std::make_unique<FfmpegFileSource>(clean), 2);
  const ReadOut through = read_out(ahead);
  EXPECT_EQ(through.notices, direct.notices);
  EXPECT_EQ(through.frames.size(), direct.frames.size());
  EXPECT_EQ(through.timestamps, direct.timestamps);
}

// What is not a video file does not open, says nothing, and gives nothing.
TEST(FfmpegFileSource, WhatIsNotAVideoDoesNotOpen) {
  TempDir dir;
  std::ofstream(dir / "notes.txt") << "not a video\nat all\n";
  std::ofstream(dir / "notes.avi") << "not a video either\n";
  std::ofstream(dir / "empty.mp4");
  std::filesystem::create_directories(dir.path() / "folder.avi");
  const std::string names[] = {dir / "notes.txt",  dir / "notes.avi",   dir / "empty.mp4",
                               dir / "folder.avi", dir / "missing.avi", "pipe:0"};
  testing::internal::CaptureStderr();
  for (const auto& name : names) {
    auto source = open_video_file_source(name);
    EXPECT_FALSE(source->is_opened()) << name;
    cv::Mat frame;
    EXPECT_FALSE(source->read(frame)) << name;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A file name standing in for a camera reads through the same source.
TEST(FfmpegFileSource, StandsInForACamera) {
  TempDir dir;
  const std::string clip = shaky_clip(dir, "camera.avi", {160, 120}, 5);
  auto source = open_camera_source(clip);
  ASSERT_TRUE(source->is_opened());
  EXPECT_NE(dynamic_cast<FfmpegFileSource*>(source.get()), nullptr);
  EXPECT_EQ(read_out(*source).frames.size(), 5u);
}

}  // namespace
