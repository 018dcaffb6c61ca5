// DIB layout and the pixel work of the bitmap drawing calls.
#include "platform/dib.h"

#include <opencv2/imgproc.hpp>

bool dib_layout(const BITMAPINFOHEADER& header, DibLayout* layout) {
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 ||
      header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0) {
    return false;
  }
  const int bits = header.biBitCount;
  if (bits != 8 && bits != 24 && bits != 32) return false;
  // |INT32_MIN| does not fit an int.
  if (header.biHeight == INT32_MIN) return false;
  layout->width = header.biWidth;
  layout->height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  layout->bits = bits;
  layout->bottom_up = header.biHeight > 0;
  layout->stride = ((static_cast<size_t>(header.biWidth) * bits + 31) / 32) * 4;
  return true;
}

namespace {

// Pixel value v of an 8-bit DIB shows as colour table entry v.
cv::Mat expand_palette(const cv::Mat& indices, const BITMAPINFO& info) {
  cv::Mat lut(1, 256, CV_8UC3, cv::Scalar::all(0));
  const uint32_t used = info.bmiHeader.biClrUsed;
  const int entries = used == 0 || used > 256 ? 256 : static_cast<int>(used);
  for (int i = 0; i < entries; ++i) {
    const RGBQUAD& q = info.bmiColors[i];
    lut.at<cv::Vec3b>(0, i) = cv::Vec3b(q.rgbBlue, q.rgbGreen, q.rgbRed);
  }
  cv::Mat grey3, colours;
  cv::cvtColor(indices, grey3, cv::COLOR_GRAY2BGR);
  cv::LUT(grey3, lut, colours);
  return colours;
}

}  // namespace

void draw_dib_rows(const cv::Mat& rows, const BITMAPINFO& info, const DibLayout& layout,
                   cv::Mat& target, const cv::Rect& dest, int interpolation) {
  const cv::Rect visible = dest & cv::Rect(0, 0, target.cols, target.rows);
  if (visible.empty() || rows.empty()) return;

  cv::Mat source = layout.bits == 8 ? expand_palette(rows, info) : rows;
  cv::Mat scaled = source;
  if (source.size() != dest.size()) cv::resize(source, scaled, dest.size(), 0, 0, interpolation);
  // Memory order of a bottom-up DIB runs from the bottom row upwards.
  if (layout.bottom_up) {
    cv::Mat upright;
    cv::flip(scaled, upright, 0);
    scaled = upright;
  }

  const cv::Mat part = scaled(visible - dest.tl());
  cv::Mat out = target(visible);
  if (part.channels() == 3) {
    cv::cvtColor(part, out, cv::COLOR_BGR2BGRA);
  } else {
    // The fourth byte of a 32-bit DIB pixel is unused; the target's is opaque.
    part.copyTo(out);
    cv::bitwise_or(out, cv::Scalar(0, 0, 0, 255), out);
  }
}
