// A shaken clip of 10 bits is stabilized as well as its 8-bit twin: both
// made by ffmpeg from one generated scene, each run through tavrin-cli into
// FFV1 (no codec loss), their frames held as close to the scene's ideal
// frames; and the 10-bit output keeps its depth and more than 256 levels.
#include <gtest/gtest.h>

#include <set>
#include <string>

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

}  // namespace
