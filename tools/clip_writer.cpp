/*
 * Opens a colour FFmpeg writer, then asks the callback for frames 0 to count - 1 in order; false
 * comes from a failed open.
 */
#include "tools/clip_writer.h"

#include <opencv2/videoio.hpp>

int lossless_fourcc() { return cv::VideoWriter::fourcc('F', 'F', 'V', '1'); }

bool write_frames(const std::string& path, int fourcc, double fps, cv::Size size, int count,
                  const std::function<cv::Mat(int)>& frame) {
  cv::VideoWriter writer(path, cv::CAP_FFMPEG, fourcc, fps, size, true);
  if (!writer.isOpened()) return false;
  for (int i = 0; i < count; ++i) writer.write(frame(i));
  return true;
}
