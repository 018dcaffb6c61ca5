// How many frames the overlapped I/O keeps on its way: enough for the reader
// and the encoders to run beside the run, and no more, since at 3840x2160 a
// frame is 25 MB. Frames of up to 1920x1080 get the depths every host was
// measured with (two decoded ahead; one queued beside the one an encoder
// works on); larger frames one less each.
#pragma once

#include <cstddef>
#include <opencv2/core.hpp>

inline bool is_large_frame(cv::Size size) {
  return static_cast<double>(size.area()) > 1920.0 * 1088.0;
}
inline size_t read_ahead_depth(cv::Size size) { return is_large_frame(size) ? 1 : 2; }
inline size_t encoder_queue_depth(cv::Size size) { return is_large_frame(size) ? 0 : 1; }
