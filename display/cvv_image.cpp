// CvvImage: creating, copying, loading, saving, filling, showing and drawing.
#include "display/cvv_image.h"

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "display/bitmap_header.h"
#include "platform/device_context.h"

// The held image: a buffer of rows padded to 4 bytes and a header over it.
struct CvvImage::Held {
  cv::Mat buffer;  // height x row bytes, 8-bit
  // Built on a raw pointer, so it holds no reference to the memory: it and its copies are good
  // only while `buffer` lives.
  cv::Mat pixels;  // height x width, 1, 3 or 4 channels, over `buffer`
  int origin = 0;
};

namespace {

constexpr int kMaxSide = 10000;  // sizes of 10000 and more are refused

// A negative value lets alpha and 16-bit samples through as the file has them. The other two make
// the decoder deliver 8-bit grey or blue-green-red, which leaves CopyFrom nothing to convert.
int imread_flags(int desired_color) {
  if (desired_color < 0) return cv::IMREAD_UNCHANGED;
  return desired_color == 0 ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR;
}

// The colour conversion code between channel counts, -1 for a plain copy.
int conversion_code(int from, int to) {
  if (from == to) return -1;
  if (from == 1) return to == 3 ? cv::COLOR_GRAY2BGR : cv::COLOR_GRAY2BGRA;
  if (from == 3) return to == 1 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGR2BGRA;
  if (from == 4) return to == 1 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGRA2BGR;
  // Reached by a two-channel source asked for as grey, for example; equal counts have returned
  // above, whatever their number.
  CV_Error(cv::Error::BadNumChannels, "CvvImage: cannot convert this number of channels");
}

// Converts `source` into `dest` (same size, 8-bit, allocated) in place, with
// no flip and no channel swap. Deeper sources are brought to 8 bits first.
void convert_image(const cv::Mat& source, cv::Mat& dest) {
  cv::Mat eight = source;
  if (source.depth() != CV_8U) {
    // 16-bit samples are scaled down, 32768 to 128, and 65535 rounds to 256 and is clamped to 255.
    // Other depths keep their values, clamped to 0..255.
    const double scale = source.depth() == CV_16U ? 1.0 / 256.0 : 1.0;
    source.convertTo(eight, CV_8U, scale);
  }
  // Both ways below write into the memory `dest` already has, because its size and type fit. A
  // reallocation would part the held pixels from their padded buffer.
  const int code = conversion_code(eight.channels(), dest.channels());
  if (code < 0) {
    eight.copyTo(dest);
  } else {
    cv::cvtColor(eight, dest, code);
  }
}

}  // namespace

CvvImage::CvvImage() = default;

CvvImage::~CvvImage() = default;

bool CvvImage::CreateImage(int width, int height, int bits_per_pixel, int origin) {
  // The casts turn a negative side into a huge number (-1 into 4294967295), so one comparison
  // refuses negative and oversized sides alike. Zero passes.
  if ((bits_per_pixel != 8 && bits_per_pixel != 24 && bits_per_pixel != 32) ||
      static_cast<unsigned>(width) >= kMaxSide || static_cast<unsigned>(height) >= kMaxSide ||
      (origin != 0 && origin != 1)) {
    return false;
  }
  // An image of the same size and depth keeps its buffer, its old pixels and the headers GetImage
  // gave out; only the origin is renewed.
  const bool same = m_image != nullptr && Bpp() == bits_per_pixel &&
                    m_image->pixels.cols == width && m_image->pixels.rows == height;
  if (!same) {
    // Freed before the new image is allocated, so that the two do not take up memory together.
    if (m_image != nullptr) Destroy();
    const int channels = bits_per_pixel / 8;
    // Rounded up to a multiple of 4: five pixels at 24 bits need 15 bytes and get 16, five grey
    // ones get 8.
    const int row_bytes = (width * channels + 3) & ~3;
    auto held = std::make_unique<Held>();
    held->buffer.create(height, row_bytes, CV_8UC1);
    held->pixels =
        cv::Mat(height, width, CV_8UC(channels), held->buffer.data, static_cast<size_t>(row_bytes));
    m_image = std::move(held);
  }
  m_image->origin = origin != 0 ? 1 : 0;
  return true;
}

bool CvvImage::LoadFile(const char* file_name, int desired_color) {
  if (file_name == nullptr) return false;
  const cv::Mat loaded = cv::imread(file_name, imread_flags(desired_color));
  if (loaded.empty()) return false;
  CopyFrom(loaded, desired_color);
  return true;
}

// Right and bottom are exclusive: left 10 and right 30 make a width of 20. A reversed rectangle
// gets a negative side, which the other overload refuses.
bool CvvImage::LoadFileRegion(const char* file_name, int desired_color, RECT region) {
  return LoadFileRegion(
      file_name, desired_color,
      cv::Rect(region.left, region.top, region.right - region.left, region.bottom - region.top));
}

bool CvvImage::LoadFileRegion(const char* file_name, int desired_color, cv::Rect r) {
  if (r.width < 0 || r.height < 0 || file_name == nullptr) return false;
  const cv::Mat loaded = cv::imread(file_name, imread_flags(desired_color));
  if (loaded.empty()) return false;
  const int w = loaded.cols;
  const int h = loaded.rows;
  // One zero side is enough to ask for the whole picture, and the given x and y are then dropped
  // too.
  if (r.width == 0 || r.height == 0) r = cv::Rect(0, 0, w, h);
  // 64 bits: x + width must not overflow.
  const int64_t right = int64_t{r.x} + r.width;
  const int64_t bottom = int64_t{r.y} + r.height;
  if (r.x > w || r.y > h || right < 0 || bottom < 0) return false;
  // The columns cut off on the left come off the width: x -20 and width 100 become x 0 and width
  // 80. The width cannot turn negative, as a negative right edge was refused above.
  if (r.x < 0) {
    r.width = r.x + r.width;
    r.x = 0;
  }
  if (r.y < 0) {
    r.height = r.y + r.height;
    r.y = 0;
  }
  // The far edges are cut last, from the corrected corner: x 600 and width 100 in 640 columns
  // leave 40.
  if (int64_t{r.x} + r.width > w) r.width = w - r.x;
  if (int64_t{r.y} + r.height > h) r.height = h - r.y;
  // The region is a header over the decoded pixels, so it must be copied before `loaded` goes out
  // of scope.
  CopyFrom(loaded(r), desired_color);
  return true;
}

bool CvvImage::SaveFile(const char* file_name) {
  if (m_image == nullptr || file_name == nullptr) return false;
  // What the save itself reports does not change the result.
  cv::imwrite(file_name, m_image->pixels);
  return true;
}

void CvvImage::CopyFrom(const cv::Mat& source, int desired_color, int origin) {
  if (source.data == nullptr || source.dims != 2) return;
  const bool colour = desired_color < 0 ? source.channels() > 1 : desired_color > 0;
  // Colour asked of a grey source makes 3 channels, while a colour source keeps its own count, so
  // one with alpha stays at 4.
  const int channels = !colour ? 1 : (source.channels() > 1 ? source.channels() : 3);
  // Unsupported conversions fail before the holder changes.
  if (channels != 2) conversion_code(source.channels(), channels);
  if (CreateImage(source.cols, source.rows, channels * 8, origin)) {
    convert_image(source, m_image->pixels);
  }
}

// The origin goes along with the pixels, which do not show their row order by themselves.
void CvvImage::CopyFrom(CvvImage& source, int desired_color) {
  if (source.m_image != nullptr) {
    CopyFrom(source.m_image->pixels, desired_color, source.m_image->origin);
  }
}

void CvvImage::Destroy() { m_image.reset(); }

void CvvImage::FillColor(int color) {
  if (m_image == nullptr) return;
  // Unsigned, so that the top byte shifts down without a sign. 0x00FF8000 gives blue 0, green 128
  // and red 255; a grey image takes the lowest byte only.
  const auto u = static_cast<unsigned>(color);
  m_image->pixels.setTo(cv::Scalar(u & 255, (u >> 8) & 255, (u >> 16) & 255, (u >> 24) & 255));
}

void CvvImage::DrawUnscaled(HDC dc, int x, int y, int width, int height, int from_x, int from_y) {
  if (m_image == nullptr) return;
  const cv::Mat& image = m_image->pixels;
  const int w = image.cols;
  const int h = image.rows;
  BITMAPINFO info;
  build_bitmap_header(&info, w, h, Bpp(), m_image->origin);
  from_x = std::min(std::max(from_x, 0), w - 1);
  from_y = std::min(std::max(from_y, 0), h - 1);
  // A width of 100 from column 600 of 640 draws 40. Negative sizes become 0 here, before the
  // unsigned casts below could make them huge.
  const int drawn_width = std::max(0, std::min(width, w - from_x));
  const int drawn_height = std::max(0, std::min(height, h - from_y));
  // An image without rows or columns has no row from_y: nothing is drawn then.
  const uchar* row = from_y >= 0 ? image.data + from_y * image.step : image.data;
  // The pointer starts at row from_y, so the start line and line count passed along must say the
  // same, while the header still describes the whole image.
  SetDIBitsToDevice(dc, x, y, static_cast<uint32_t>(drawn_width),
                    static_cast<uint32_t>(drawn_height), from_x, from_y,
                    static_cast<uint32_t>(from_y), static_cast<uint32_t>(drawn_height), row, &info,
                    DIB_RGB_COLORS);
}

void CvvImage::ShowInWindow(const char* window_name) {
  // imshow leaves the painting to HighGUI's event handling, so the picture appears once the
  // program runs that, as cv::waitKey does.
  if (m_image != nullptr && window_name != nullptr) cv::imshow(window_name, m_image->pixels);
}

void CvvImage::DrawIntoRect(HDC dc, RECT* target) {
  if (target == nullptr || m_image == nullptr || m_image->pixels.data == nullptr) return;
  const cv::Mat& image = m_image->pixels;
  // The held image never has a region of its own: the source is all of it.
  const cv::Rect source(0, 0, image.cols, image.rows);
  const cv::Rect dest = make_positive_rect(*target);
  // Frames that ShrinkForPicture has brought to the area's size take this way, so they are not
  // resampled a second time.
  if (source.width == dest.width && source.height == dest.height) {
    DrawUnscaled(dc, dest.x, dest.y, dest.width, dest.height, source.x, source.y);
    return;
  }
  // Width alone decides: 640 columns into 320 are averaged, into 800 they are repeated, whatever
  // the heights.
  SetStretchBltMode(dc, source.width > dest.width ? HALFTONE : COLORONCOLOR);
  BITMAPINFO info;
  build_bitmap_header(&info, image.cols, image.rows, Bpp(), m_image->origin);
  StretchDIBits(dc, dest.x, dest.y, dest.width, dest.height, source.x, source.y, source.width,
                source.height, image.data, &info, DIB_RGB_COLORS, SRCCOPY);
}

// The returned header shares the held pixels, so writing through it changes the image in the
// holder.
cv::Mat CvvImage::GetImage() const { return m_image != nullptr ? m_image->pixels : cv::Mat(); }

int CvvImage::Origin() const { return m_image != nullptr ? m_image->origin : 0; }

// Each channel is 8 bits. CreateImage compares this value to decide on reuse, and the bitmap
// headers take it as their bit count.
int CvvImage::Bpp() const { return m_image != nullptr ? m_image->pixels.channels() * 8 : 0; }
