// The PIM1 files of a default run play in the source's colours: a still clip
// of flat RGB stripes, stored by the ffmpeg program with the matrix and range
// of each case and tagged so, is read by the file source as a default run
// reads it and written by the AVI writer; decoded as players decode MPEG-1
// (BT.601, limited range), each stripe is within 3 levels of the source's
// own colours, decoded by its tags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/avi_writer.h"
#include "io/ffmpeg_source.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

struct Rgb {
  int r, g, b;
};

// A grey bar, the cyan and the red that played furthest off, and more.
const std::vector<Rgb> kStripes = {{128, 128, 128}, {17, 210, 189}, {174, 0, 3},    {40, 60, 200},
                                   {230, 200, 40},  {90, 160, 70},  {200, 90, 150}, {16, 16, 16}};
constexpr int kStripeWidth = 64;

std::string stripes_rgb(int width, int height) {
  std::string raw;
  raw.reserve(static_cast<size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      const Rgb& c = kStripes[(x / kStripeWidth) % kStripes.size()];
      raw.push_back(static_cast<char>(c.r));
      raw.push_back(static_cast<char>(c.g));
      raw.push_back(static_cast<char>(c.b));
    }
  return raw;
}

// The first frame in RGB, decoded with the matrix and range given.
std::string rgb_of(const std::string& file, const std::string& matrix, const std::string& range) {
  return shell_output("ffmpeg -v error -i " + shell_quoted(file) +
                      " -frames 1 -vf scale=in_color_matrix=" + matrix + ":in_range=" + range +
                      ":flags=bicubic+accurate_rnd+full_chroma_int,format=rgb24 -f rawvideo -");
}

// Per stripe and channel, the mean over the stripe's inner half.
std::vector<double> stripe_means(const std::string& rgb, int width, int height) {
  std::vector<double> means;
  if (rgb.size() != static_cast<size_t>(width) * height * 3) return means;
  for (size_t s = 0; s < kStripes.size(); ++s)
    for (int channel = 0; channel < 3; ++channel) {
      double sum = 0;
      long count = 0;
      for (int row = height / 4; row < height * 3 / 4; ++row)
        for (int x = static_cast<int>(s) * kStripeWidth + kStripeWidth / 4;
             x < static_cast<int>(s + 1) * kStripeWidth - kStripeWidth / 4; ++x, ++count)
          sum +=
              static_cast<unsigned char>(rgb[(static_cast<size_t>(row) * width + x) * 3 + channel]);
      means.push_back(sum / static_cast<double>(count));
    }
  return means;
}

struct DefaultCase {
  const char* label;
  int width, height;
  const char* matrix;  // what the source is stored and tagged with
  const char* range;
  const char* tags;
};

// Both read by their tags (an SD BT.601 clip is read as it always was,
// byte for byte).
const DefaultCase kCases[] = {
    {"BT.709 HD", 1280, 720, "bt709", "tv",
     "-colorspace bt709 -color_primaries bt709 -color_trc bt709"},
    {"BT.709 HD, full range", 1280, 720, "bt709", "pc", "-colorspace bt709 -color_range pc"},
};

TEST(DefaultColour, PimFilesPlayInTheSourcesColours) {
  TempDir dir;
  for (const DefaultCase& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::string raw = dir / "stripes.rgb", source = dir / "source.mkv",
                      ours = dir / "adjusted.avi";
    {
      FILE* file = std::fopen(raw.c_str(), "wb");
      ASSERT_TRUE(file);
      const std::string picture = stripes_rgb(c.width, c.height);
      for (int frame = 0; frame < 4; ++frame) std::fwrite(picture.data(), 1, picture.size(), file);
      std::fclose(file);
    }
    ASSERT_EQ(
        std::system(("ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(c.width) +
                     "x" + std::to_string(c.height) + " -r 25 -i " + shell_quoted(raw) +
                     " -vf scale=out_color_matrix=" + c.matrix + ":out_range=" + c.range +
                     ":flags=bicubic+accurate_rnd+full_chroma_int,format=yuv420p " + c.tags +
                     " -c:v ffv1 " + shell_quoted(source))
                        .c_str()),
        0);
    {
      FfmpegFileSource in(source);
      ASSERT_TRUE(in.is_opened());
      AviWriter out(ours, {"adjusted.avi", fourcc('P', 'I', 'M', '1'), 20, in.frame_size(), true});
      ASSERT_TRUE(out.is_opened());
      cv::Mat frame;
      while (in.read(frame)) out.write(frame);
      out.release();
      ASSERT_FALSE(out.failed());
    }
    const std::vector<double> played = stripe_means(rgb_of(ours, "bt601", "tv"), c.width, c.height);
    const std::vector<double> truth =
        stripe_means(rgb_of(source, c.matrix, c.range), c.width, c.height);
    ASSERT_EQ(played.size(), truth.size());
    ASSERT_FALSE(truth.empty());
    double worst = 0;
    for (size_t i = 0; i < truth.size(); ++i)
      worst = std::max(worst, std::abs(played[i] - truth[i]));
    EXPECT_LE(worst, 3.0);
    std::printf("%s: played at most %.2f levels off the source's colours\n", c.label, worst);
  }
}

}  // namespace
