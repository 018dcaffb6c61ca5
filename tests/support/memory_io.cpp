#include "tests/support/memory_io.h"

#include <opencv2/videoio.hpp>

bool MemorySource::read(cv::Mat& frame) {
  if (next_ >= frames_.size()) return false;
  frame = frames_[next_++].clone();
  return true;
}

double MemorySource::get(int property) const {
  if (frames_.empty()) return 0;
  if (property == cv::CAP_PROP_FRAME_WIDTH) return frames_[0].cols;
  if (property == cv::CAP_PROP_FRAME_HEIGHT) return frames_[0].rows;
  if (property == cv::CAP_PROP_FRAME_COUNT) return static_cast<double>(frames_.size());
  return 0;
}

std::unique_ptr<FrameWriter> record_video(std::map<std::string, RecordedVideo>& files,
                                          std::vector<std::string>& created,
                                          const WriterSettings& settings, bool opened) {
  created.push_back(settings.name);
  RecordedVideo& file = files[settings.name];
  file = RecordedVideo{settings, {}, false};
  return std::make_unique<RecordingWriter>(file, opened);
}
