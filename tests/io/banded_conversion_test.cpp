// The conversions cut into bands give the bytes of one sws_scale call over
// the whole picture, for the PIM1 writer's way in (BGR to 4:2:0) and the
// default run's way out of the decoder (4:2:0 to BGR), at every band count
// and at sizes whose bands end on uneven rows. Noise in every sample shows
// any row the seams code unlike the whole picture.
#include "io/banded_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

struct Planes {
  std::vector<std::vector<uint8_t>> bytes;
  int step[4] = {0, 0, 0, 0};
  int rows[4] = {0, 0, 0, 0};
  int row_bytes[4] = {0, 0, 0, 0};

  Planes(AVPixelFormat format, cv::Size size) {
    const bool bgr = format == AV_PIX_FMT_BGR24;
    const int count = bgr ? 1 : 3;
    for (int p = 0; p < count; ++p) {
      row_bytes[p] = bgr ? 3 * size.width : p == 0 ? size.width : (size.width + 1) / 2;
      rows[p] = p == 0 ? size.height : (size.height + 1) / 2;
      // Rows on 32 bytes and a spare one, as the frames and pictures are.
      step[p] = (row_bytes[p] + 31) / 32 * 32;
      bytes.emplace_back(static_cast<size_t>(step[p]) * (rows[p] + 1), 0);
    }
  }
  uint8_t* data(int p) { return p < static_cast<int>(bytes.size()) ? bytes[p].data() : nullptr; }
  // The samples that belong to the picture, row by row.
  std::vector<uint8_t> samples() const {
    std::vector<uint8_t> out;
    for (size_t p = 0; p < bytes.size(); ++p)
      for (int r = 0; r < rows[p]; ++r)
        out.insert(out.end(), bytes[p].begin() + static_cast<long>(r) * step[p],
                   bytes[p].begin() + static_cast<long>(r) * step[p] + row_bytes[p]);
    return out;
  }
};

Planes noise(AVPixelFormat format, cv::Size size, unsigned seed) {
  Planes planes(format, size);
  std::mt19937 random(seed);
  for (auto& plane : planes.bytes)
    for (uint8_t& b : plane) b = static_cast<uint8_t>(16 + random() % 220);
  return planes;
}

std::vector<uint8_t> convert_whole(const Planes& in, AVPixelFormat from, AVPixelFormat to,
                                   cv::Size size) {
  Planes out(to, size);
  SwsContext* context = sws_getContext(size.width, size.height, from, size.width, size.height, to,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr);
  const uint8_t* source[4] = {in.bytes[0].data(), nullptr, nullptr, nullptr};
  for (size_t p = 1; p < in.bytes.size(); ++p) source[p] = in.bytes[p].data();
  uint8_t* target[4] = {out.data(0), out.data(1), out.data(2), nullptr};
  sws_scale(context, source, in.step, 0, size.height, target, out.step);
  sws_freeContext(context);
  return out.samples();
}

std::vector<uint8_t> convert_banded(const Planes& in, AVPixelFormat from, AVPixelFormat to,
                                    cv::Size size, int threads) {
  Planes out(to, size);
  BandedConversion conversion;
  EXPECT_TRUE(conversion.open(size, from, to, SWS_BICUBIC, threads));
  const uint8_t* source[4] = {in.bytes[0].data(), nullptr, nullptr, nullptr};
  for (size_t p = 1; p < in.bytes.size(); ++p) source[p] = in.bytes[p].data();
  uint8_t* target[4] = {out.data(0), out.data(1), out.data(2), nullptr};
  // Twice into the same picture: the second must not lean on the first.
  conversion.convert(source, in.step, target, out.step);
  std::memset(out.data(0), 0, out.bytes[0].size());
  conversion.convert(source, in.step, target, out.step);
  return out.samples();
}

TEST(BandedConversion, GivesTheBytesOfOneConversionOfTheWholePicture) {
  const struct {
    AVPixelFormat from, to;
  } kWays[] = {{AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P}, {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGR24}};
  const cv::Size kSizes[] = {{640, 480},   {1280, 720}, {1920, 1080},
                             {3840, 2160}, {672, 486},  {320, 34}};
  unsigned seed = 1;
  for (const auto& way : kWays)
    for (const cv::Size& size : kSizes) {
      const Planes in = noise(way.from, size, seed++);
      const std::vector<uint8_t> whole = convert_whole(in, way.from, way.to, size);
      for (const int threads : {1, 2, 3, 4, 7}) {
        SCOPED_TRACE(std::string(way.from == AV_PIX_FMT_BGR24 ? "BGR to 4:2:0 " : "4:2:0 to BGR ") +
                     std::to_string(size.width) + "x" + std::to_string(size.height) + " on " +
                     std::to_string(threads) + " threads");
        EXPECT_TRUE(convert_banded(in, way.from, way.to, size, threads) == whole);
      }
    }
}

}  // namespace
