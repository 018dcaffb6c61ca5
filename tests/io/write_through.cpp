/*
 * Copies a clip frame by frame from the FFmpeg source to the container writer, keeping each
 * frame's timestamp and the input's size and rate.
 */
#include "tests/io/write_through.h"

#include <gtest/gtest.h>

#include "io/container_writer.h"
#include "io/ffmpeg_source.h"

std::string write_through(const std::string& source, const std::string& output,
                          const std::string& codec,
                          const std::string& (ContainerWriter::*said)() const) {
  FfmpegFileSource in(source, true);
  EXPECT_TRUE(in.is_opened()) << source;
  // EXPECT_TRUE records the failure but carries on, and ASSERT_TRUE needs a void function, hence
  // the explicit return.
  if (!in.is_opened()) return {};
  WriterSettings settings;
  settings.fps = in.frame_rate();
  settings.size = in.frame_size();
  ContainerOptions options;
  options.source = source;
  options.codec = codec;
  ContainerWriter out(output, settings, options);
  EXPECT_TRUE(out.is_opened()) << out.error();
  if (!out.is_opened()) return {};
  // Copied, because the reference returned may not outlive the local writer.
  const std::string line = said ? (out.*said)() : std::string();
  cv::Mat frame;
  while (in.read(frame)) out.write_at(frame, in.timestamp());
  out.release();
  EXPECT_FALSE(out.failed()) << out.error();
  return line;
}
