// A shaken clip of 10 bits is stabilized as well as its 8-bit twin: both
// made by ffmpeg from one generated scene, each run through tavrin-cli into
// FFV1 (no codec loss), their frames held as close to the scene's ideal
// frames; and the 10-bit output keeps its depth and more than 256 levels.
// Without --codec a deeper source is written in H.265 at its own depth and
// chroma; a codec that cannot hold them writes the nearest it has, and one
// line says what.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/phone_clip.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"

namespace {

const ShakenScene& scene() {
  static const ShakenScene s(shake_options({320, 240}, 30, 21, 10));
  return s;
}

// Mean PSNR against the ideal frames after the reference (frame 1).
double mean_psnr(const std::vector<cv::Mat>& frames) {
  double sum = 0;
  for (int i = 2; i < scene().frames(); ++i)
    sum += psnr(frames[i], scene().ideal(i, 1), scene().valid_mask(i, 1));
  return sum / (scene().frames() - 2);
}

size_t luma_levels(const std::string& file) {
  const std::string raw =
      shell("ffmpeg -v error -i '" + file + "' -frames 1 -f rawvideo -pix_fmt gray16le -");
  std::set<int> levels;
  for (size_t i = 0; i + 1 < raw.size(); i += 2)
    levels.insert(static_cast<unsigned char>(raw[i]) | static_cast<unsigned char>(raw[i + 1]) << 8);
  return levels.size();
}

TEST(CliDeep, TenBitsAreStabilizedAsWellAsEightAndKeepTheirDepth) {
  TempDir dir;
  const std::string lossless = dir / "scene.avi";
  ASSERT_TRUE(write_clip(scene(), lossless, lossless_fourcc(), 30));
  double quality[2] = {0, 0};
  for (const bool deep : {false, true}) {
    SCOPED_TRACE(deep ? "10 bits" : "8 bits");
    const std::string source = dir / (deep ? "deep.mkv" : "eight.mkv");
    const std::string out = dir / (deep ? "deep.out.mkv" : "eight.out.mkv");
    shell("ffmpeg -v error -y -i '" + lossless + "' -pix_fmt " +
          (deep ? "yuv444p10le" : "yuv444p") +
          " -c:v libx265 -x265-params log-level=error:lossless=1 '" + source + "'");
    const ProgramResult run =
        run_program({tavrin_cli(), "stabilize", source, "-o", out, "--codec", "ffv1"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<cv::Mat> frames = decoded_frames(out, dir);
    ASSERT_EQ(frames.size(), static_cast<size_t>(scene().frames()));
    quality[deep] = mean_psnr(frames);
    if (deep) {
      EXPECT_EQ(shell("ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of "
                      "csv=p=0 '" +
                      out + "'"),
                "yuv444p10le\n");
      EXPECT_GT(luma_levels(out), 256u);
    }
  }
  std::printf("PSNR against the ideal frames (dB): 8 bits %.2f, 10 bits %.2f\n", quality[0],
              quality[1]);
  // The 8-bit output is the warped BGR itself; the 10-bit one goes through
  // Y'CbCr once more on its way to the file and back, which costs about a dB
  // at this level. A warp that missed would cost tens.
  EXPECT_GT(quality[0], 40);
  EXPECT_GT(quality[1], quality[0] - 1.5);
}

// The codec, tag and pixel format of a file's video, as ffprobe names them.
std::string video_format(const std::string& file) {
  return shell(
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=codec_name,pix_fmt,codec_tag_string "
      "-of csv=p=0 '" +
      file + "'");
}

// The lines of a console that hold the words.
std::string lines_saying(const std::string& console, const std::string& words) {
  std::istringstream in(console);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.find(words) != std::string::npos) kept += line + "\n";
  return kept;
}

struct CodecCase {
  const char* label;
  const char* source_format;  // the source's, in lossless H.265
  std::vector<std::string> options;
  const char* written;  // what ffprobe says of the output
  const char* line;     // what the console says of it; empty: nothing
  bool deep_output = true;
};

TEST(CliDeep, SourcesAreWrittenAtTheirDepthAndChromaOrSaySoInOneLine) {
  const CodecCase cases[] = {
      {"10-bit 4:2:2, no codec asked for",
       "yuv422p10le",
       {"-o", "out.mp4"},
       "hevc,hvc1,yuv422p10le\n",
       ""},
      {"12-bit 4:4:4, no codec asked for",
       "yuv444p12le",
       {"-o", "out.mov"},
       "hevc,hvc1,yuv444p12le\n",
       ""},
      {"10-bit 4:2:0 in Matroska",
       "yuv420p10le",
       {"-o", "out.mkv"},
       "hevc,[0][0][0][0],yuv420p10le\n",
       ""},
      {"10-bit 4:2:0 followed along its path",
       "yuv420p10le",
       {"-o", "out.mkv", "--follow", "--border", "fill"},
       "hevc,[0][0][0][0],yuv420p10le\n",
       ""},
      {"12-bit 4:2:2 into x264, which takes 10 bits",
       "yuv422p12le",
       {"-o", "out.mp4", "--codec", "h264"},
       "h264,avc1,yuv422p10le\n",
       "out.mp4 writes the source's 12-bit 4:2:2 video as 10-bit 4:2:2, the most h264 holds\n"},
      {"12-bit RGB into x264, which takes 10 bits of Y'CbCr",
       "gbrp12le",
       {"-o", "out.mp4", "--codec", "h264"},
       "h264,avc1,yuv444p10le\n",
       "out.mp4 writes the source's 12-bit RGB video as 10-bit 4:4:4 Y'CbCr, as h264 holds no "
       "RGB\n"},
      {"8-bit 4:2:2, no codec asked for: x264 keeps its chroma",
       "yuv422p",
       {"-o", "out.mp4"},
       "h264,avc1,yuv422p\n",
       "",
       false},
      {"8-bit 4:4:4 into PIM1",
       "yuv444p",
       {"-o", "out.avi"},
       "mpeg1video,PIM1,yuv420p\n",
       "out.avi writes the source's 8-bit 4:4:4 video as 8-bit 4:2:0, the most PIM1 holds\n",
       false},
      {"10-bit 4:2:0 into PIM1",
       "yuv420p10le",
       {"-o", "out.avi"},
       "mpeg1video,PIM1,yuv420p\n",
       "out.avi writes the source's 10-bit 4:2:0 video as 8-bit 4:2:0, the most PIM1 holds\n",
       false},
  };
  TempDir dir;
  const std::string lossless = dir / "scene.avi";
  ASSERT_TRUE(write_clip(scene(), lossless, lossless_fourcc(), 30));
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string source = dir / "source.mkv";
    shell("ffmpeg -v error -y -i '" + lossless + "' -frames 10 -pix_fmt " + c.source_format +
          " -c:v libx265 -x265-params log-level=error:lossless=1 '" + source + "'");
    std::vector<std::string> args = {tavrin_cli(), "stabilize", source};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult run = run_program(args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = dir / c.options[1];
    EXPECT_EQ(video_format(out), c.written);
    EXPECT_EQ(lines_saying(run.out, "writes the source's"), c.line);
    if (c.deep_output) {
      EXPECT_GT(luma_levels(out), 256u);
    }
  }
}

}  // namespace
