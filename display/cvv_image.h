// CvvImage: the image holder. It owns one 8-bit image of 1, 3 or 4 channels
// laid out as a device-independent bitmap (rows padded to 4 bytes, blue-green-
// red order) with its row order (`origin` 0: first row at the top, 1: at the
// bottom), so drawing hands its pixel buffer over without a copy. Refused
// operations leave the holder as it was; failures show only as false results.
// `desired_color`: negative keeps the source's kind, 0 grey, positive colour.
#pragma once

#include <memory>
#include <opencv2/core.hpp>

#include "platform/gdi_types.h"

class CvvImage {
 public:
  CvvImage();
  CvvImage(const CvvImage&) = delete;
  CvvImage& operator=(const CvvImage&) = delete;

  virtual ~CvvImage();
  virtual bool CreateImage(int width, int height, int bits_per_pixel, int origin);
  virtual bool LoadFile(const char* file_name, int desired_color);
  virtual bool LoadFileRegion(const char* file_name, int desired_color, RECT region);
  virtual bool LoadFileRegion(const char* file_name, int desired_color, cv::Rect region);
  virtual bool SaveFile(const char* file_name);
  // The source's region is the whole matrix (a sub-matrix copies that part);
  // an empty matrix copies nothing. `origin` is the source's row order.
  virtual void CopyFrom(const cv::Mat& source, int desired_color, int origin = 0);
  virtual void CopyFrom(CvvImage& source, int desired_color);
  virtual void Destroy();
  // Sets every pixel to the bytes of `color`, lowest byte to the first
  // channel (blue). Does nothing on an empty holder.
  virtual void FillColor(int color);
  virtual void DrawUnscaled(HDC dc, int x, int y, int width, int height, int from_x, int from_y);
  virtual void ShowInWindow(const char* window_name);
  virtual void DrawIntoRect(HDC dc, RECT* target);

  bool HasImage() const { return m_image != nullptr; }
  // A header over the held pixels (empty when nothing is held); valid until
  // the holder replaces or frees its image.
  cv::Mat GetImage() const;
  int Origin() const;
  int Bpp() const;

 private:
  struct Held;
  std::unique_ptr<Held> m_image;
};
