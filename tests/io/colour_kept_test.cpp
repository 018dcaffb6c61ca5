// An -o output keeps the source's colour: clips made by the ffmpeg program
// (BT.709 HD, BT.601 SD, untagged HD, full range in H.264 and H.265), read
// by the file source and written by the container writer as a still run
// writes them, come out with the source's tags, and decoded by those tags
// their colours are within a level of a plain ffmpeg transcode at the same
// settings: no more than a level further off the source than it is. A
// source of more than 8 bits keeps its pixel format (10-bit 4:2:0, 4:2:2),
// tags, levels, colours and HDR10 mastering data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/container_writer.h"
#include "io/ffmpeg_source.h"
#include "tests/io/write_through.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tools/clip_writer.h"
#include "tools/shaken_scene.h"

namespace {

// pix_fmt, range, matrix, transfer, primaries and chroma siting, as ffprobe
// names them.
std::string colour_tags(const std::string& file) {
  std::string tags = shell_output(
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=pix_fmt,color_range,color_space,color_transfer,color_primaries,chroma_location "
      "-of csv=p=0 " +
      shell_quoted(file));
  // Stream side data, where there is some, adds an empty field.
  while (!tags.empty() && (tags.back() == '\n' || tags.back() == ',')) tags.pop_back();
  return tags;
}

// Every frame in RGB, decoded with the matrix and range given (what a
// player takes from the tags, or assumes for the size).
std::string rgb_of(const std::string& file, const std::string& matrix, const std::string& range) {
  return shell_output("ffmpeg -v error -i " + shell_quoted(file) +
                      " -vf scale=in_color_matrix=" + matrix + ":in_range=" + range +
                      ":flags=bicubic+accurate_rnd+full_chroma_int,format=rgb24 -f rawvideo -");
}

// Mean absolute difference of each of R, G and B.
std::vector<double> channel_differences(const std::string& a, const std::string& b) {
  std::vector<double> sums(3, 0);
  if (a.size() != b.size() || a.empty()) return {};
  for (size_t i = 0; i < a.size(); ++i)
    sums[i % 3] += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
  for (double& sum : sums) sum /= static_cast<double>(a.size() / 3);
  return sums;
}

// Decoded by their tags, our output's colours are at most a level further
// from the source's than a plain transcode's, each channel.
void expect_colours_as_plain(const char* label, const std::string& source, const std::string& ours,
                             const std::string& plain, const std::string& matrix,
                             const std::string& range) {
  const std::string original = rgb_of(source, matrix, range);
  const std::vector<double> ours_off = channel_differences(rgb_of(ours, matrix, range), original);
  const std::vector<double> plain_off = channel_differences(rgb_of(plain, matrix, range), original);
  ASSERT_EQ(ours_off.size(), 3u);
  ASSERT_EQ(plain_off.size(), 3u);
  for (int channel = 0; channel < 3; ++channel)
    EXPECT_LE(ours_off[channel], plain_off[channel] + 1.0) << "channel "
                                                           << "RGB"[channel];
  std::printf(
      "%s: off the source by R %.2f G %.2f B %.2f, the plain transcode by R %.2f G %.2f B %.2f\n",
      label, ours_off[0], ours_off[1], ours_off[2], plain_off[0], plain_off[1], plain_off[2]);
}

struct ColourCase {
  const char* label;
  const char* make;    // ffmpeg's options after the lavfi input
  const char* matrix;  // what a player decodes it with
  const char* range;
  const char* codec;  // the writer's and the plain transcode's
};

const ColourCase kCases[] = {
    {"BT.709 HD",
     "-vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -colorspace bt709 "
     "-color_primaries bt709 -color_trc bt709 -c:v libx264",
     "bt709", "tv", "h264"},
    {"BT.601 SD (PAL)",
     "-s 720x576 -vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p -colorspace "
     "bt470bg -color_primaries bt470bg -color_trc gamma28 -c:v libx264",
     "bt601", "tv", "h264"},
    {"untagged HD, decoded as BT.709 as players do",
     "-vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -c:v libx264", "bt709", "tv",
     "h264"},
    {"full range yuvj420p",
     "-vf scale=out_color_matrix=bt601:out_range=pc,format=yuvj420p -color_range pc -colorspace "
     "smpte170m -c:v libx264",
     "bt601", "pc", "h264"},
    {"full range yuv420p in H.265",
     "-vf scale=out_color_matrix=bt709:out_range=pc,format=yuv420p -color_range pc -colorspace "
     "bt709 -color_primaries bt709 -color_trc bt709 -c:v libx265 -x265-params log-level=error",
     "bt709", "pc", "h265"},
};

TEST(ColourKept, TagsAndColoursOfTheSourceSurviveTheWriter) {
  TempDir dir;
  // The still scene of our generator, losslessly: ffmpeg makes each source
  // from it.
  ShakeOptions still;
  still.size = {1280, 720};
  still.frames = 8;
  still.still = true;
  const std::string scene = dir / "scene.avi";
  ASSERT_TRUE(write_clip(ShakenScene(still), scene, lossless_fourcc(), 25));
  for (const ColourCase& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::string source = dir / "source.mp4", ours = dir / "ours.mp4",
                      plain = dir / "plain.mp4";
    const std::string codec = std::string(c.codec) == "h265" ? "libx265" : "libx264";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + shell_quoted(scene) + " " +
                           std::string(c.make) + " -crf 12 " + shell_quoted(source))
                              .c_str()),
              0);
    write_through(source, ours, c.codec);
    ASSERT_EQ(
        std::system(("ffmpeg -v error -y -i " + shell_quoted(source) + " -c:v " + codec +
                     " -crf 18 -preset medium -x265-params log-level=error " + shell_quoted(plain))
                        .c_str()),
        0);

    EXPECT_EQ(colour_tags(ours), colour_tags(source));
    // Each decoded by the tags, against the source: ours may lose at most a
    // level more than the plain transcode does.
    expect_colours_as_plain(c.label, source, ours, plain, c.matrix, c.range);
  }
}

// The distinct levels of the first frame's luma, 16-bit little-endian.
size_t luma_levels(const std::string& file, int width, int height) {
  const std::string raw = shell_output("ffmpeg -v error -i " + shell_quoted(file) +
                                       " -frames 1 -f rawvideo -pix_fmt gray16le -");
  std::set<int> levels;
  const size_t samples = std::min(raw.size() / 2, static_cast<size_t>(width) * height);
  for (size_t i = 0; i < samples; ++i)
    levels.insert(static_cast<unsigned char>(raw[2 * i]) |
                  static_cast<unsigned char>(raw[2 * i + 1]) << 8);
  return levels.size();
}

// The first frame's mastering display and content light level, as ffprobe
// gives them; empty when it has none.
std::string hdr_side_data(const std::string& file) {
  std::istringstream in(shell_output(
      "ffprobe -v error -select_streams v:0 -read_intervals %+#1 -show_entries "
      "frame_side_data=side_data_type,red_x,red_y,green_x,green_y,blue_x,blue_y,white_point_x,"
      "white_point_y,min_luminance,max_luminance,max_content,max_average -of csv " +
      shell_quoted(file)));
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.find("Mastering") != std::string::npos ||
        line.find("light level") != std::string::npos)
      kept += line + "\n";
  return kept;
}

struct DeepCase {
  const char* label;
  const char* make;    // ffmpeg's options after the lavfi input
  const char* codec;   // the writer's
  const char* matrix;  // what a player decodes it with
  const char* container = ".mp4";
  // Our output's colour_tags where they are not the source's.
  const char* tags = nullptr;
  bool keeps_depth = true;
};

const DeepCase kDeepCases[] = {
    {"10-bit 4:2:0 PQ BT.2020 in H.265",
     "-pix_fmt yuv420p10le -c:v libx265 -x265-params "
     "'log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:master-display="
     "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):max-cll=1000,400'",
     "h265", "bt2020"},
    {"10-bit 4:2:2 BT.709 in H.265",
     "-pix_fmt yuv422p10le -colorspace bt709 -color_primaries bt709 -color_trc bt709 -c:v libx265 "
     "-x265-params log-level=error",
     "h265", "bt709"},
    {"10-bit 4:2:0 HLG into H.264",
     "-pix_fmt yuv420p10le -colorspace bt2020nc -color_primaries bt2020 -color_trc arib-std-b67 "
     "-c:v libx264",
     "h264", "bt2020"},
    // RGB is full range by itself: the tag that says so is not carried.
    {"16-bit RGB in FFV1", "-pix_fmt gbrp16le -c:v ffv1", "ffv1", "bt601", ".mkv",
     "gbrp16le,unknown,gbr,unknown,unknown,unspecified"},
    {"10-bit RGB in H.265", "-pix_fmt gbrp10le -c:v libx265 -x265-params log-level=error", "h265",
     "bt601"},
    // As an 8-bit RGB source into H.264: swscale's default matrix, on its tags.
    {"12-bit RGB into H.264, as 10-bit 4:4:4 Y'CbCr",
     "-pix_fmt gbrp12le -c:v libx265 -x265-params log-level=error", "h264", "bt601", ".mp4",
     "yuv444p10le,tv,smpte170m,unknown,unknown,left", false},
};

// A source of more than 8 bits keeps its pixel format, its tags and its
// levels: the 16-bit frames are not cut to 8 bits on the way.
TEST(ColourKept, DeepSourcesKeepTheirDepthChromaAndTags) {
  TempDir dir;
  for (const DeepCase& c : kDeepCases) {
    SCOPED_TRACE(c.label);
    const std::string source = dir / ("source" + std::string(c.container)), ours = dir / "ours.mkv";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i mandelbrot=size=640x360:rate=25 "
                           "-frames 6 " +
                           std::string(c.make) + " -crf 12 " + shell_quoted(source))
                              .c_str()),
              0);
    {
      FfmpegFileSource in(source, true);
      cv::Mat frame;
      ASSERT_TRUE(in.read(frame));
      EXPECT_EQ(frame.type(), CV_16UC3);
    }
    write_through(source, ours, c.codec);
    EXPECT_EQ(colour_tags(ours), c.tags ? c.tags : colour_tags(source));
    EXPECT_EQ(hdr_side_data(ours), hdr_side_data(source));
    // The colours too, through the 16-bit frames both ways: no further off
    // the source than a plain transcode at the same settings and depth.
    const std::string plain = dir / "plain.mkv";
    const std::string codec = std::string(c.codec) == "h265" ? "libx265" : "libx264";
    ASSERT_EQ(
        std::system(("ffmpeg -v error -y -i " + shell_quoted(source) + " -c:v " + codec +
                     " -crf 18 -preset medium -x265-params log-level=error " + shell_quoted(plain))
                        .c_str()),
        0);
    expect_colours_as_plain(c.label, source, ours, plain, c.matrix, "tv");
    const size_t levels = luma_levels(ours, 640, 360);
    EXPECT_GT(levels, 256u);
    if (c.keeps_depth) {
      EXPECT_GT(levels, luma_levels(source, 640, 360) * 9 / 10);
    }
  }
}

}  // namespace
