#include "tests/stabilize/memory_host.h"

#include <opencv2/videoio.hpp>

double MemorySource::get(int property) const {
  if (frames_.empty()) return 0;
  if (property == cv::CAP_PROP_FRAME_WIDTH) return frames_[0].cols;
  if (property == cv::CAP_PROP_FRAME_HEIGHT) return frames_[0].rows;
  if (property == cv::CAP_PROP_FRAME_COUNT) return static_cast<double>(frames_.size());
  return 0;
}

namespace {

class MemoryWriter : public FrameWriter {
 public:
  MemoryWriter(RecordedFile& file, bool opened) : file_(file), opened_(opened) {}
  bool is_opened() const override { return opened_; }
  void write(const cv::Mat& frame) override {
    if (opened_ && !file_.released) file_.frames.push_back(frame.clone());
  }
  void release() override { file_.released = true; }

 private:
  RecordedFile& file_;
  bool opened_;
};

}  // namespace

std::unique_ptr<FrameSource> MemoryHost::open_video_file(const std::string&) {
  return std::make_unique<MemorySource>(frames, source_opens);
}

std::unique_ptr<FrameSource> MemoryHost::open_camera() {
  camera_opened = source_opens;
  return std::make_unique<MemorySource>(frames, source_opens);
}

std::unique_ptr<FrameWriter> MemoryHost::create_writer(const WriterSettings& settings) {
  writers_created.push_back(settings.name);
  RecordedFile& file = files[settings.name];
  file = RecordedFile{settings, {}, false};
  return std::make_unique<MemoryWriter>(file, writers_open);
}
