#include "tests/marker/marker_test_host.h"

#include <opencv2/videoio.hpp>

namespace {

class ListSource : public FrameSource {
 public:
  explicit ListSource(const std::vector<cv::Mat>& frames) : frames_(frames) {}
  bool is_opened() const override { return true; }
  bool read(cv::Mat& frame) override {
    if (next_ >= frames_.size()) return false;
    frame = frames_[next_++].clone();
    return true;
  }
  double get(int property) const override {
    if (frames_.empty()) return 0;
    if (property == cv::CAP_PROP_FRAME_WIDTH) return frames_[0].cols;
    if (property == cv::CAP_PROP_FRAME_HEIGHT) return frames_[0].rows;
    return 0;
  }

 private:
  const std::vector<cv::Mat>& frames_;
  size_t next_ = 0;
};

class CountingCamera : public FrameSource {
 public:
  CountingCamera(bool opened, int& reads) : opened_(opened), reads_(reads) {}
  bool is_opened() const override { return opened_; }
  bool read(cv::Mat& frame) override {
    ++reads_;
    frame = cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0));
    return true;
  }
  double get(int) const override { return 0; }

 private:
  bool opened_;
  int& reads_;
};

class RecordingWriter : public FrameWriter {
 public:
  RecordingWriter(RecordedVideo& file, bool opened) : file_(file), opened_(opened) {}
  bool is_opened() const override { return opened_; }
  void write(const cv::Mat& frame) override {
    if (opened_ && !file_.released) file_.frames.push_back(frame.clone());
  }
  void release() override { file_.released = true; }

 private:
  RecordedVideo& file_;
  bool opened_;
};

}  // namespace

std::vector<std::string> MarkerTestHost::shown_windows() const {
  std::vector<std::string> names;
  for (const auto& s : shown) names.push_back(s.first);
  return names;
}

std::unique_ptr<FrameSource> MarkerTestHost::open_video_file(const std::string&) {
  return std::make_unique<ListSource>(frames);
}

std::unique_ptr<FrameSource> MarkerTestHost::open_camera() {
  camera_opened = camera_opens;
  return std::make_unique<CountingCamera>(camera_opens, camera_reads);
}

std::unique_ptr<FrameWriter> MarkerTestHost::create_writer(const WriterSettings& settings) {
  writers_created.push_back(settings.name);
  RecordedVideo& file = files[settings.name];
  file = RecordedVideo{settings, {}, false};
  // Like a real writer, none is made without a frame size.
  return std::make_unique<RecordingWriter>(file, writers_open && settings.size.area() > 0);
}

int MarkerTestHost::wait_key(int delay_ms) {
  waits.push_back(delay_ms);
  if (delay_ms == 0) {
    const size_t prompt = prompts_++;
    if (static_cast<int>(prompt) == stop_at_prompt) stopped_ = true;
    if (stopped_) return 27;
    return prompt < prompt_keys.size() ? prompt_keys[prompt] : -1;
  }
  const int wait = adjust_waits_++;
  if (stopped_) return 27;
  const auto key = adjust_keys.find(wait);
  return key == adjust_keys.end() ? -1 : key->second;
}
