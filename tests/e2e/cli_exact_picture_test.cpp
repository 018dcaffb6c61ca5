// tavrin-cli on a still shot gives back the source's own picture: the still
// scene of our generator, stored by the ffmpeg program as BT.709 4:2:0 in
// FFV1, stabilized into FFV1 comes out at 58 dB of luma or more from the
// source (it came out at 46 dB when the conversions lost levels).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/shaken_scene.h"

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The luma PSNR of a file against another, as ffmpeg's psnr filter gives it
// (inf, where they are the same, as 1000).
double luma_psnr(const std::string& file, const std::string& reference) {
  std::string out;
  const std::string command = "ffmpeg -v info -i " + quoted(file) + " -i " + quoted(reference) +
                              " -filter_complex '[0:v][1:v]psnr' -f null - 2>&1";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  const size_t at = out.rfind("PSNR y:");
  if (at == std::string::npos) return 0;
  const std::string value = out.substr(at + 7, out.find(' ', at + 7) - at - 7);
  return value == "inf" ? 1000 : std::atof(value.c_str());
}

}  // namespace

TEST(CliExactPicture, AStillShotIntoFfv1KeepsTheSourcesPicture) {
  TempDir dir;
  ShakeOptions still;
  still.size = {1280, 720};
  still.frames = 12;
  still.still = true;
  const std::string scene = dir / "scene.avi", source = dir / "still.mkv";
  ASSERT_TRUE(write_clip(ShakenScene(still), scene, lossless_fourcc(), 25));
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + quoted(scene) +
                         " -vf scale=out_color_matrix=bt709:flags=bicubic+accurate_rnd+full_chroma_"
                         "int,format=yuv420p -colorspace bt709 -c:v ffv1 " +
                         quoted(source))
                            .c_str()),
            0);
  const ProgramResult run = run_program(
      {tavrin_cli(), "stabilize", source, "-o", "out.mkv", "--codec", "ffv1"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_GE(luma_psnr(dir / "out.mkv", source), 58.0);
}
