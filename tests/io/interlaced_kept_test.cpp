// An -o output of an interlaced source keeps its field order: clips made by
// the ffmpeg program (H.264 coded as fields, top or bottom first, and
// camcorder MPEG-2 in Matroska), written by the container writer frame by
// frame, come out tagged as the source is (x264 codes the fields apart; the
// other codecs carry the tag), with every frame; a progressive source is
// not tagged interlaced.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "io/container_writer.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tools/image_compare.h"

namespace {

// ffprobe's word for the video's field order: tt, bb, progressive, ...
std::string field_order(const std::string& file) {
  std::string order = shell_output(
      "ffprobe -v error -select_streams v:0 -show_entries stream=field_order -of csv=p=0 " +
      shell_quoted(file));
  while (!order.empty() && (order.back() == '\n' || order.back() == ',')) order.pop_back();
  return order;
}

TEST(InterlacedKept, TheFieldOrderOfTheSourceIsKept) {
  TempDir dir;
  const struct {
    const char* source;
    const char* encode;  // the ffmpeg program's video options
    const char* order;   // as ffprobe says it, of the source and of every output
  } sources[] = {
      {"tff.mp4", "-c:v libx264 -preset ultrafast -flags +ildct+ilme -x264-params tff=1", "tt"},
      {"bff.mp4", "-c:v libx264 -preset ultrafast -flags +ildct+ilme -x264-params bff=1", "bb"},
      {"camcorder.mkv", "-c:v mpeg2video -flags +ildct+ilme -top 1", "tt"},
      {"progressive.mp4", "-c:v libx264 -preset ultrafast", "progressive"},
  };
  const struct {
    const char* output;
    const char* codec;
  } outputs[] = {
      {"out.mp4", "h264"}, {"out.mov", "h264"}, {"out.mkv", "h264"},
      {"out.mp4", "h265"}, {"out.mkv", "ffv1"},
  };
  for (const auto& s : sources) {
    const std::string source = dir / s.source;
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=25 "
                           "-t 1 " +
                           std::string(s.encode) + " " + shell_quoted(source))
                              .c_str()),
              0);
    ASSERT_EQ(field_order(source), s.order);
    const std::vector<cv::Mat> frames = read_all_frames(source);
    ASSERT_EQ(frames.size(), 25u);
    for (const auto& o : outputs) {
      SCOPED_TRACE(std::string(s.source) + " into " + o.output + " as " + o.codec);
      const std::string output = dir / o.output;
      {
        ContainerOptions options;
        options.codec = o.codec;
        options.preset = "ultrafast";
        options.source = source;
        ContainerWriter writer(output, {"", 0, 25.0, frames[0].size(), true}, options);
        ASSERT_TRUE(writer.is_opened()) << writer.error();
        for (const cv::Mat& frame : frames) writer.write(frame);
        writer.release();
        ASSERT_FALSE(writer.failed()) << writer.error();
      }
      const std::string order = field_order(output);
      if (std::string(s.order) == "progressive")  // untagged, as it always was
        EXPECT_TRUE(order == "progressive" || order == "unknown") << order;
      else
        EXPECT_EQ(order, s.order);
      EXPECT_EQ(read_all_frames(output).size(), frames.size());
    }
  }
}

}  // namespace
