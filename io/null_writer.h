// A writer that takes every frame and keeps none: a file a run must not
// write (the analysis pass of a run of two passes; "original.avi" where -o
// writes only the stabilized video).
#pragma once

#include "io/frame_writer.h"

class NullWriter : public FrameWriter {
 public:
  bool is_opened() const override { return true; }
  void write(const cv::Mat&) override {}
  void release() override {}
};
