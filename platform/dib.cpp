// DIB layout and the pixel work of the bitmap drawing calls.
#include "platform/dib.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

bool dib_layout(const BITMAPINFOHEADER& header, DibLayout* layout) {
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 ||
      header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biHeight == INT32_MIN) {
    return false;
  }
  const int bits = header.biBitCount;
  if (bits != 8 && bits != 24 && bits != 32) return false;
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

// Area-averaging scale of blue-green-red(-unused) pixels, by Qt's smooth
// scaling of 32-bit pixels (the fastest area average at hand).
cv::Mat smooth_scaled(const cv::Mat& source, const QSize& size) {
  cv::Mat bgrx = source;
  if (source.channels() == 3) cv::cvtColor(source, bgrx, cv::COLOR_BGR2BGRA);
  const QImage wrapped(bgrx.data, bgrx.cols, bgrx.rows, static_cast<qsizetype>(bgrx.step),
                       QImage::Format_RGB32);
  const QImage scaled = wrapped.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
  // Copied out so the matrix owns its pixels.
  return cv::Mat(scaled.height(), scaled.width(), CV_8UC4, const_cast<uchar*>(scaled.constBits()),
                 static_cast<size_t>(scaled.bytesPerLine()))
      .clone();
}

}  // namespace

void draw_dib_rows(const uint8_t* first, int cols, int rows, const BITMAPINFO& info,
                   const DibLayout& layout, QImage& target, const QRect& dest, bool smooth) {
  const QRect visible = dest & target.rect();
  if (visible.isEmpty() || cols <= 0 || rows <= 0) return;

  const cv::Mat view(rows, cols, CV_8UC(layout.bits / 8), const_cast<uint8_t*>(first),
                     layout.stride);
  const cv::Mat source = layout.bits == 8 ? expand_palette(view, info) : view;
  cv::Mat scaled = source;
  if (source.cols != dest.width() || source.rows != dest.height()) {
    if (smooth) {
      scaled = smooth_scaled(source, dest.size());
    } else {
      cv::resize(source, scaled, cv::Size(dest.width(), dest.height()), 0, 0, cv::INTER_NEAREST);
    }
  }
  // Memory order of a bottom-up DIB runs from the bottom row upwards.
  if (layout.bottom_up) {
    cv::Mat upright;
    cv::flip(scaled, upright, 0);
    scaled = upright;
  }

  const QRect part_rect = visible.translated(-dest.topLeft());
  const cv::Mat part =
      scaled(cv::Rect(part_rect.x(), part_rect.y(), part_rect.width(), part_rect.height()));
  cv::Mat surface(target.height(), target.width(), CV_8UC4, target.bits(),
                  static_cast<size_t>(target.bytesPerLine()));
  cv::Mat out = surface(cv::Rect(visible.x(), visible.y(), visible.width(), visible.height()));
  if (part.channels() == 3) {
    cv::cvtColor(part, out, cv::COLOR_BGR2BGRA);
  } else {
    // The fourth byte of a 32-bit DIB pixel is unused; the surface's is opaque.
    part.copyTo(out);
    cv::bitwise_or(out, cv::Scalar(0, 0, 0, 255), out);
  }
}
