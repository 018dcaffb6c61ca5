/*
 * Converts a picture between BGR24 and YUV420P in bands of rows that can run in parallel. open()
 * cuts the picture, gives each band swscale contexts of its own and starts the workers; convert()
 * passes each band to convert_band(), which converts the band in one call and then replaces the
 * pairs of rows at its inner cuts by those of a small seam call. A band may read rows of its
 * neighbours but writes only its own, so the bands need no order among themselves. Without a
 * successful open() there are no bands and convert() does nothing.
 */
#include "io/banded_conversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// A pair of rows, the unit of 4:2:0; a band holds a few of them at least.
constexpr int kPair = 2;
// With two or more bands each has at least 16 rows, so the six rows of a seam call reach no
// further than the band next door. A picture of 40 rows gets at most 40 / 16 = 2 bands, however
// many threads are offered.
constexpr int kFewestBandRows = 16;
// The seam call's three pairs.
constexpr int kSeamRows = 3 * kPair;

struct Plane {
  int row_bytes;
  int row_shift;  // a row of the plane per 1 << row_shift rows of the picture
};

// Anything but BGR24 is laid out as YUV420P, which holds because open() refuses other formats.
// 1920 columns give one plane of 5760 bytes a row, or three of 1920, 960 and 960; an odd width
// rounds the chroma up.
int planes_of(AVPixelFormat format, int width, Plane planes[3]) {
  if (format == AV_PIX_FMT_BGR24) {
    planes[0] = {3 * width, 0};
    return 1;
  }
  planes[0] = {width, 0};
  planes[1] = planes[2] = {(width + 1) / 2, 1};
  return 3;
}

}  // namespace

bool BandedConversion::converts_between(AVPixelFormat from, AVPixelFormat to) {
  return (from == AV_PIX_FMT_BGR24 && to == AV_PIX_FMT_YUV420P) ||
         (from == AV_PIX_FMT_YUV420P && to == AV_PIX_FMT_BGR24);
}

bool BandedConversion::open(cv::Size size, AVPixelFormat from, AVPixelFormat to, int flags,
                            int threads) {
  // Comes before the checks, so a refused call also drops the conversion opened earlier.
  free_all();
  if (!converts_between(from, to) || size.width <= 0 || size.height <= 0) return false;
  size_ = size;
  from_ = from;
  to_ = to;
  const int most = std::max(1, size.height / kFewestBandRows);
  const int count = std::clamp(threads, 1, most);
  // Cuts on whole pairs of rows, the bands as even as that allows.
  const int pairs = (size.height + kPair - 1) / kPair;
  Plane planes[3];
  const int plane_count = planes_of(to, size.width, planes);
  size_t seam_bytes = 0;
  for (int p = 0; p < plane_count; ++p) {
    // Room past each row for the vector code's last stores.
    seam_step_[p] = (planes[p].row_bytes + 63) / 64 * 64 + 64;
    // For YUV420P of 1920 columns: six luma rows of 1984 bytes and three rows of 1024 for each
    // chroma plane, 18048 in all.
    seam_bytes += static_cast<size_t>(seam_step_[p]) * (kSeamRows >> planes[p].row_shift);
  }
  bands_.resize(count);
  // Cleared so that an ENOMEM left by some earlier call is not read as the reason for a failure
  // here.
  errno = 0;
  for (int k = 0; k < count; ++k) {
    Band& band = bands_[k];
    // 50 rows on three threads are 25 pairs, cut after pairs 8 and 16: rows 0-15, 16-31 and 32-49.
    // Even cuts keep a chroma row from being split between bands.
    band.top = std::min(size.height, kPair * (pairs * k / count));
    // The last band ends at the height itself, since an odd one rounds up: 33 rows make 17 pairs,
    // which would be 34 rows.
    band.bottom = k + 1 == count ? size.height : kPair * (pairs * (k + 1) / count);
    const int rows = band.bottom - band.top;
    band.whole.reset(sws_getContext(size.width, rows, from, size.width, rows, to, flags, nullptr,
                                    nullptr, nullptr));
    if (count > 1) {
      band.seam.reset(sws_getContext(size.width, kSeamRows, from, size.width, kSeamRows, to, flags,
                                     nullptr, nullptr, nullptr));
      band.seam_rows.assign(seam_bytes, 0);
    }
    if (!band.whole || (count > 1 && !band.seam)) {
      // Freeing may change errno, so the reason is carried across it.
      const int reason = errno;
      free_all();
      errno = reason;
      return false;
    }
  }
  // One fewer than the bands, as the calling thread counts among `threads`.
  if (count > 1) workers_ = std::make_unique<SliceWorkers>(count - 1);
  return true;
}

void BandedConversion::convert(const uint8_t* const from[4], const int from_step[4],
                               uint8_t* const to[4], const int to_step[4]) {
  if (bands_.size() == 1 || !workers_) {
    for (Band& band : bands_) convert_band(band, from, from_step, to, to_step);
    return;
  }
  workers_->run(static_cast<int>(bands_.size()),
                [&](int k) { convert_band(bands_[k], from, from_step, to, to_step); });
}

void BandedConversion::convert_band(Band& band, const uint8_t* const from[4],
                                    const int from_step[4], uint8_t* const to[4],
                                    const int to_step[4]) {
  // Has to come first: it writes the edge pairs too, and the seam calls below then overwrite them.
  call(band.whole.get(), band.top, band.bottom - band.top, from, from_step, to, to_step);
  if (!band.seam) return;
  // The band's first and last pair came out as a call's edges: taken again
  // from the middle of a call across the cut.
  // A seam call only reads the rows of the bands beside.
  if (band.top > 0) take_pair(band, band.top - kPair, band.top, from, from_step, to, to_step);
  // With a cut at row 16, the band above converts rows 12-17 and keeps 14 and 15, while the band
  // below converts 14-19 and keeps 16 and 17.
  if (band.bottom < size_.height)
    take_pair(band, band.bottom - 2 * kPair, band.bottom - kPair, from, from_step, to, to_step);
}

void BandedConversion::call(SwsContext* context, int top, int rows, const uint8_t* const from[4],
                            const int from_step[4], uint8_t* const to[4],
                            const int to_step[4]) const {
  Plane in[3], out[3];
  const int in_count = planes_of(from_, size_.width, in);
  const int out_count = planes_of(to_, size_.width, out);
  const uint8_t* source[4] = {nullptr, nullptr, nullptr, nullptr};
  uint8_t* target[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int p = 0; p < in_count; ++p)
    source[p] = from[p] + static_cast<ptrdiff_t>(top >> in[p].row_shift) * from_step[p];
  for (int p = 0; p < out_count; ++p)
    target[p] = to[p] + static_cast<ptrdiff_t>(top >> out[p].row_shift) * to_step[p];
  // The context was made for a picture of just these rows, so the slice starts at 0 and the
  // pointers carry the offset.
  sws_scale(context, source, from_step, 0, rows, target, to_step);
}

void BandedConversion::take_pair(Band& band, int first, int row, const uint8_t* const from[4],
                                 const int from_step[4], uint8_t* const to[4],
                                 const int to_step[4]) const {
  Plane out[3];
  const int out_count = planes_of(to_, size_.width, out);
  uint8_t* seam[4] = {nullptr, nullptr, nullptr, nullptr};
  uint8_t* next = band.seam_rows.data();
  // The planes lie one after another in the one buffer, with the same sizes open() added up.
  for (int p = 0; p < out_count; ++p) {
    seam[p] = next;
    next += static_cast<size_t>(seam_step_[p]) * (kSeamRows >> out[p].row_shift);
  }
  // The seam's rows as if the picture started at `first`.
  const uint8_t* const* source = from;
  Plane in[3];
  const int in_count = planes_of(from_, size_.width, in);
  const uint8_t* shifted[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int p = 0; p < in_count; ++p)
    shifted[p] = source[p] + static_cast<ptrdiff_t>(first >> in[p].row_shift) * from_step[p];
  sws_scale(band.seam.get(), shifted, from_step, 0, kSeamRows, seam, seam_step_);
  for (int p = 0; p < out_count; ++p) {
    const int shift = out[p].row_shift;
    // Two rows of luma or BGR, one of chroma. As `row` is `first` + 2, they start at seam row 2,
    // or 1 for chroma, past the pair at the call's edge.
    const int rows = kPair >> shift;
    for (int r = 0; r < rows; ++r)
      std::memcpy(to[p] + static_cast<ptrdiff_t>((row >> shift) + r) * to_step[p],
                  seam[p] + static_cast<ptrdiff_t>(((row - first) >> shift) + r) * seam_step_[p],
                  static_cast<size_t>(out[p].row_bytes));
  }
}

// The size and formats keep their old values, but opened_for() turns false because it asks for
// bands first.
void BandedConversion::free_all() {
  workers_.reset();
  bands_.clear();
}
