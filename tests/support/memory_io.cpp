/*
 * Hands out clones of a stored list in order, and prepares the record a writer fills.
 */
#include "tests/support/memory_io.h"

bool MemorySource::read(cv::Mat& frame) {
  if (next_ >= frames_.size()) return false;
  frame = frames_[next_++].clone();
  return true;
}

std::unique_ptr<FrameWriter> record_video(std::map<std::string, RecordedVideo>& files,
                                          std::vector<std::string>& created,
                                          const WriterSettings& settings, bool opened) {
  created.push_back(settings.name);
  // References into a std::map survive later insertions, so the writer can keep this one while
  // other files are added.
  RecordedVideo& file = files[settings.name];
  file = RecordedVideo{settings, {}, false};
  return std::make_unique<RecordingWriter>(file, opened);
}
