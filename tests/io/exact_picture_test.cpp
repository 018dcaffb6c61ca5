// Where nothing moved, an -o output gives back the source's own 8-bit
// samples: still clips of flat colour stripes over a grey ramp, made plane by
// plane here (the planes are their truth) and stored losslessly by the ffmpeg
// program with the tags of each case, go through the file source and the
// container writer as a still run sends them. Into FFV1 every stripe comes
// back within 0.3 of a level of its truth in Y, Cb and Cr, the ramp keeps
// every level and the luma is at least 58 dB from the source's; into H.264
// and H.265 each stripe is no further from its truth than a plain ffmpeg
// transcode at the same crf (+0.1 level).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "io/container_writer.h"
#include "io/ffmpeg_source.h"
#include "tests/io/write_through.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

struct Ycc {
  int y, cb, cr;
};

// Flat colours, each inside the RGB gamut of both matrices and both
// ranges: neutral grey (the level every BT.601 output lost), black, white
// and five moderate colours.
const std::vector<Ycc> kStripes = {{104, 128, 128}, {16, 128, 128}, {235, 128, 128},
                                   {120, 100, 150}, {80, 150, 110}, {160, 110, 120},
                                   {60, 140, 140},  {180, 135, 115}};
constexpr int kStripeWidth = 48;

// Planar 8-bit Y'CbCr (chroma subsampled by 2^shift_x across, 2^shift_y
// down): the stripes in the top half, a grey ramp over every level of the
// range in the bottom half.
struct Picture {
  int width, height, shift_x, shift_y;
  bool full_range;
  std::vector<unsigned char> y, cb, cr;

  int chroma_width() const { return width >> shift_x; }
  int chroma_height() const { return height >> shift_y; }
  int low() const { return full_range ? 0 : 16; }
  int high() const { return full_range ? 255 : 235; }
  int ramp_level(int x) const { return low() + x * (high() - low() + 1) / width; }
};

Picture make_picture(int width, int height, int shift_x, int shift_y, bool full_range) {
  Picture p{width, height, shift_x, shift_y, full_range, {}, {}, {}};
  p.y.resize(static_cast<size_t>(width) * height);
  p.cb.resize(static_cast<size_t>(p.chroma_width()) * p.chroma_height());
  p.cr.resize(p.cb.size());
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      const bool ramp = row >= height / 2;
      const Ycc& stripe = kStripes[(x / kStripeWidth) % kStripes.size()];
      p.y[static_cast<size_t>(row) * width + x] =
          static_cast<unsigned char>(ramp ? p.ramp_level(x) : stripe.y);
    }
  for (int row = 0; row < p.chroma_height(); ++row)
    for (int x = 0; x < p.chroma_width(); ++x) {
      const bool ramp = (row << shift_y) >= height / 2;
      const Ycc& stripe = kStripes[((x << shift_x) / kStripeWidth) % kStripes.size()];
      const size_t at = static_cast<size_t>(row) * p.chroma_width() + x;
      p.cb[at] = static_cast<unsigned char>(ramp ? 128 : stripe.cb);
      p.cr[at] = static_cast<unsigned char>(ramp ? 128 : stripe.cr);
    }
  return p;
}

std::string raw_of(const Picture& p) {
  std::string raw(p.y.begin(), p.y.end());
  raw.append(p.cb.begin(), p.cb.end());
  raw.append(p.cr.begin(), p.cr.end());
  return raw;
}

// The first frame's planes, in the pixel format given (its full-range
// twin, yuvj420p, where the file has that: the samples as they are).
Picture read_planes(const std::string& file, const Picture& like, std::string pix_fmt) {
  std::string own = shell_output(
      "ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt "
      "-of csv=p=0 " +
      shell_quoted(file));
  while (!own.empty() && own.back() == '\n') own.pop_back();
  if (own == "yuvj" + pix_fmt.substr(3)) pix_fmt = own;
  const std::string raw = shell_output("ffmpeg -v error -i " + shell_quoted(file) +
                                       " -frames 1 -f rawvideo -pix_fmt " + pix_fmt + " -");
  Picture p = like;
  const size_t luma = p.y.size(), chroma = p.cb.size();
  if (raw.size() != luma + 2 * chroma) return {};
  p.y.assign(raw.begin(), raw.begin() + luma);
  p.cb.assign(raw.begin() + luma, raw.begin() + luma + chroma);
  p.cr.assign(raw.begin() + luma + chroma, raw.end());
  return p;
}

// The mean of a plane over a stripe's inner half (the edges of a lossy
// picture ring), in the stripes' rows.
double stripe_mean(const std::vector<unsigned char>& plane, int plane_width, int plane_height,
                   int shift_x, int stripe) {
  const int width = kStripeWidth >> shift_x;
  const int from = stripe * width + width / 4, to = stripe * width + 3 * width / 4;
  double sum = 0;
  long count = 0;
  for (int row = plane_height / 8; row < plane_height * 3 / 8; ++row)
    for (int x = from; x < to; ++x, ++count)
      sum += plane[static_cast<size_t>(row) * plane_width + x];
  return sum / static_cast<double>(count);
}

// Per stripe, the largest of the three planes' distances of its mean from
// the truth.
std::vector<double> stripe_errors(const Picture& out, const Picture& truth) {
  std::vector<double> errors;
  const int stripes = std::min<int>(static_cast<int>(kStripes.size()), truth.width / kStripeWidth);
  for (int s = 0; s < stripes; ++s) {
    double worst = std::abs(stripe_mean(out.y, out.width, out.height, 0, s) - kStripes[s].y);
    const double cb = stripe_mean(out.cb, out.chroma_width(), out.chroma_height(), out.shift_x, s);
    const double cr = stripe_mean(out.cr, out.chroma_width(), out.chroma_height(), out.shift_x, s);
    worst = std::max({worst, std::abs(cb - kStripes[s].cb), std::abs(cr - kStripes[s].cr)});
    errors.push_back(worst);
  }
  return errors;
}

double mean_of(const std::vector<double>& values) {
  double sum = 0;
  for (double value : values) sum += value;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

size_t ramp_levels(const Picture& p) {
  std::set<int> levels;
  for (int row = p.height / 2 + 2; row < p.height; ++row)
    for (int x = 0; x < p.width; ++x) levels.insert(p.y[static_cast<size_t>(row) * p.width + x]);
  return levels.size();
}

double luma_psnr(const Picture& a, const Picture& b) {
  double squares = 0;
  for (size_t i = 0; i < a.y.size(); ++i) squares += std::pow(a.y[i] - b.y[i], 2);
  const double mse = squares / static_cast<double>(a.y.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct StillCase {
  const char* label;
  int width, height, shift_x, shift_y;
  bool full_range;
  const char* pix_fmt;
  const char* tags;  // ffmpeg's output options
};

const StillCase kStill[] = {
    {"BT.709 HD", 1280, 720, 1, 1, false, "yuv420p",
     "-colorspace bt709 -color_primaries bt709 -color_trc bt709"},
    {"BT.601 SD", 720, 480, 1, 1, false, "yuv420p",
     "-colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m"},
    {"BT.601 HD", 1280, 720, 1, 1, false, "yuv420p", "-colorspace smpte170m"},
    {"untagged HD", 1280, 720, 1, 1, false, "yuv420p", ""},
    {"untagged SD", 640, 480, 1, 1, false, "yuv420p", ""},
    {"full range", 640, 480, 1, 1, true, "yuv420p", "-color_range pc -colorspace bt709"},
    {"4:2:2", 640, 480, 1, 0, false, "yuv422p", "-colorspace bt709"},
    {"4:4:4", 640, 480, 0, 0, false, "yuv444p", "-colorspace smpte170m"},
};

TEST(ExactPicture, StillStripesAndRampsComeBackAsTheSourceHasThem) {
  TempDir dir;
  for (const StillCase& c : kStill) {
    SCOPED_TRACE(c.label);
    const Picture truth = make_picture(c.width, c.height, c.shift_x, c.shift_y, c.full_range);
    const std::string source = dir / "source.mkv", raw = dir / "source.yuv";
    {
      FILE* file = std::fopen(raw.c_str(), "wb");
      ASSERT_TRUE(file);
      const std::string picture = raw_of(truth);
      for (int frame = 0; frame < 4; ++frame) std::fwrite(picture.data(), 1, picture.size(), file);
      std::fclose(file);
    }
    ASSERT_EQ(
        std::system(("ffmpeg -v error -y -f rawvideo -pix_fmt " + std::string(c.pix_fmt) + " -s " +
                     std::to_string(c.width) + "x" + std::to_string(c.height) + " -r 25 -i " +
                     shell_quoted(raw) + " " + c.tags + " -c:v ffv1 " + shell_quoted(source))
                        .c_str()),
        0);

    const std::string ffv1 = dir / "ours.mkv";
    write_through(source, ffv1, "ffv1");
    const Picture lossless = read_planes(ffv1, truth, c.pix_fmt);
    ASSERT_EQ(lossless.y.size(), truth.y.size());
    for (double error : stripe_errors(lossless, truth)) EXPECT_LE(error, 0.3);
    EXPECT_EQ(ramp_levels(lossless), ramp_levels(truth));
    EXPECT_GE(luma_psnr(lossless, truth), 58.0);

    for (const std::string codec : {"h264", "h265"}) {
      SCOPED_TRACE(codec);
      const std::string ours = dir / "ours.mp4", plain = dir / "plain.mp4";
      write_through(source, ours, codec);
      ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + shell_quoted(source) + " -c:v lib" +
                             (codec == "h264" ? "x264" : "x265") +
                             " -crf 18 -preset medium -x265-params log-level=error " +
                             shell_quoted(plain))
                                .c_str()),
                0);
      const std::vector<double> ours_off =
          stripe_errors(read_planes(ours, truth, c.pix_fmt), truth);
      const std::vector<double> plain_off =
          stripe_errors(read_planes(plain, truth, c.pix_fmt), truth);
      ASSERT_EQ(ours_off.size(), plain_off.size());
      ASSERT_FALSE(ours_off.empty());
      EXPECT_LE(mean_of(ours_off), mean_of(plain_off) + 0.1);
      std::printf("%s into %s: stripes off by %.3f (a plain transcode %.3f)\n", c.label,
                  codec.c_str(), mean_of(ours_off), mean_of(plain_off));
    }
  }
}

}  // namespace

namespace {

// The first frame as stored, raw, in the pixel format given.
std::string raw_frame(const std::string& file, const std::string& pix_fmt) {
  return shell_output("ffmpeg -v error -i " + shell_quoted(file) +
                      " -frames 1 -f rawvideo -pix_fmt " + pix_fmt + " -");
}

std::string pix_fmt_of(const std::string& file) {
  std::string format = shell_output(
      "ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 " +
      shell_quoted(file));
  while (!format.empty() && format.back() == '\n') format.pop_back();
  return format;
}

struct FormatCase {
  const char* label;
  const char* stored;   // the source's pixel format (from rgb24 or gray frames)
  const char* tags;     // ffmpeg's output options
  const char* codec;    // the writer's
  const char* written;  // the output's pixel format
  const char* line;     // what the writer says of it; empty: nothing
};

const FormatCase kFormats[] = {
    {"8-bit RGB into FFV1", "bgr0", "", "ffv1", "bgr0", ""},
    // The frames carry no alpha: none is written.
    {"8-bit RGB with alpha into FFV1", "bgra", "", "ffv1", "bgr0", ""},
    {"8-bit RGB into H.265", "gbrp", "", "h265", "gbrp", ""},
    {"8-bit RGB into H.264", "gbrp", "", "h264", "yuv444p",
     "writes the source's 8-bit RGB video as 8-bit 4:4:4 Y'CbCr, as h264 holds no RGB"},
    {"16-bit RGB into H.265", "gbrp16le", "", "h265", "gbrp12le",
     "writes the source's 16-bit RGB video as 12-bit RGB, the most h265 holds"},
    {"grey into FFV1", "gray", "-color_range tv", "ffv1", "gray", ""},
    {"grey into H.265", "gray", "-color_range tv", "h265", "gray", ""},
    {"grey into H.264", "gray", "-color_range tv", "h264", "yuv420p",
     "writes the source's 8-bit grey video as 8-bit 4:2:0, its luma as it is and its chroma "
     "neutral, as h264 holds no grey"},
    {"16-bit grey into FFV1", "gray16le", "", "ffv1", "gray16le", ""},
    {"16-bit grey into H.265", "gray16le", "", "h265", "gray12le",
     "writes the source's 16-bit grey video as 12-bit grey, the most h265 holds"},
};

// Stripes of flat RGB colours over a ramp of every grey level of the limited
// range (18 to 233 once stored), 640x480, R, G, B; grey sources store its
// green.
std::string rgb_stripes() {
  std::string raw;
  for (int row = 0; row < 480; ++row)
    for (int x = 0; x < 640; ++x) {
      const int grey = 18 + x * 216 / 640;
      const int stripe = x / 80;
      for (int channel = 0; channel < 3; ++channel)
        raw.push_back(static_cast<char>(
            row >= 240 ? grey : (stripe * 37 + channel * 91 + (stripe & 1) * 120) % 256));
    }
  return raw;
}

}  // namespace

// RGB stays RGB and grey stays grey where the codec holds them, the levels of
// either as the source has them; where it does not, one line says what was
// written instead, and grey's luma is written as it is.
TEST(ExactPicture, RgbAndGreyKeepTheirFormatOrSaySo) {
  TempDir dir;
  const std::string raw = dir / "stripes.rgb";
  {
    FILE* file = std::fopen(raw.c_str(), "wb");
    ASSERT_TRUE(file);
    const std::string picture = rgb_stripes();
    for (int frame = 0; frame < 4; ++frame) std::fwrite(picture.data(), 1, picture.size(), file);
    std::fclose(file);
  }
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.label);
    const std::string source = dir / "source.mkv", ours = dir / "ours.mkv";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 640x480 -r 25 -i " +
                           shell_quoted(raw) + " -pix_fmt " + c.stored + " " + c.tags +
                           " -c:v ffv1 " + shell_quoted(source))
                              .c_str()),
              0);
    const std::string line = write_through(source, ours, c.codec, &ContainerWriter::narrowed);
    EXPECT_EQ(pix_fmt_of(ours), c.written);
    EXPECT_EQ(line, c.line);
    const bool grey = std::string(c.stored).rfind("gray", 0) == 0;
    // Lossless: every sample as stored (16 bits within rounding); lossy:
    // the grey ramp within half a level on average. Grey written as Y'CbCr
    // is read by its Y plane, as stored.
    const std::string format = grey ? "gray16le" : "rgb48le";
    std::string mine = raw_frame(ours, format), theirs = raw_frame(source, format);
    if (grey && std::string(c.written) == "yuv420p") {
      mine = raw_frame(ours, "yuv420p").substr(0, 640 * 480);
      theirs = raw_frame(source, "gray");
    }
    ASSERT_EQ(mine.size(), theirs.size());
    ASSERT_FALSE(mine.empty());
    const int bytes = mine.size() == 640 * 480 ? 1 : 2;
    const auto sample = [bytes](const std::string& data, size_t i) {
      return bytes == 1 ? static_cast<unsigned char>(data[i]) * 257
                        : static_cast<unsigned char>(data[2 * i]) |
                              static_cast<unsigned char>(data[2 * i + 1]) << 8;
    };
    const size_t channels = grey ? 1 : 3;
    int worst = 0;
    double sum = 0;
    const size_t from = 240 * 640 * channels, to = mine.size() / bytes;
    for (size_t i = from; i < to; ++i) {
      const int off = std::abs(sample(mine, i) - sample(theirs, i));
      worst = std::max(worst, off);
      sum += off;
    }
    if (std::string(c.codec) == "ffv1")
      EXPECT_LE(worst, std::string(c.stored).find("16") != std::string::npos ? 16 : 0);
    else
      EXPECT_LE(sum / static_cast<double>(to - from), 128.0);
    if (std::string(c.written) == "yuv420p" && grey) {
      const std::string chroma = raw_frame(ours, "yuv420p").substr(640 * 480);
      for (char value : chroma) ASSERT_EQ(static_cast<unsigned char>(value), 128);
    }
  }
}

// An odd frame size is kept where the chroma the output is written in has a
// sample for every pixel (4:4:4, as H.264 and H.265 hold it); 4:2:0 leaves
// out the last column and row, and one line says so.
TEST(ExactPicture, OddSizesAreKeptOrNamed) {
  TempDir dir;
  struct OddCase {
    const char* stored;
    const char* codec;
    const char* size;  // of the output
    const char* line;
  };
  const OddCase cases[] = {
      {"yuv444p", "h264", "641x481", ""},
      {"yuv444p", "h265", "641x481", ""},
      {"yuv420p", "h264", "640x480",
       "writes the frames' 641x481 as 640x480, as h264's 4:2:0 needs even sides"},
  };
  for (const OddCase& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " into " + c.codec);
    const std::string source = dir / "odd.mkv", ours = dir / "ours.mp4";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=641x481:rate=25 "
                           "-frames 3 -pix_fmt " +
                           std::string(c.stored) + " -c:v ffv1 " + shell_quoted(source))
                              .c_str()),
              0);
    const std::string line = write_through(source, ours, c.codec, &ContainerWriter::cut);
    std::string size = shell_output(
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 " +
        shell_quoted(ours));
    while (!size.empty() && size.back() == '\n') size.pop_back();
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(line, c.line);
  }
}
