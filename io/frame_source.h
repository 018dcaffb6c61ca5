// A source of frames: a video file, a camera, or anything a test makes up.
// A frame handed out by read() stays valid until the next read().
#pragma once

#include <opencv2/core.hpp>

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual bool is_opened() const = 0;
  // True with a non-empty frame when one was returned.
  virtual bool read(cv::Mat& frame) = 0;
  // A capture property (cv::CAP_PROP_*); 0 when the source does not know it.
  virtual double get(int property) const = 0;
};
