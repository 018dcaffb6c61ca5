/*
 * Plays the outside world for a marker run: it supplies frames, records what is written and
 * answers key waits from a script. Sources and writers report into the host's own members, so the
 * host must outlive them. Prompt waits and timed waits are counted apart, but a stop at a prompt
 * holds for both from then on.
 */
#include "tests/marker/marker_test_host.h"

namespace {

class CountingCamera : public FrameSource {
 public:
  CountingCamera(bool opened, int& reads) : opened_(opened), reads_(reads) {}
  bool is_opened() const override { return opened_; }
  bool read(cv::Mat& frame) override {
    // Counts into the host's camera_reads, which a test can still check once the camera is gone.
    ++reads_;
    frame = cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0));
    return true;
  }
  cv::Size frame_size() const override { return {}; }

 private:
  bool opened_;
  int& reads_;
};

}  // namespace

std::vector<std::string> MarkerTestHost::shown_windows() const {
  std::vector<std::string> names;
  for (const auto& s : shown) names.push_back(s.first);
  return names;
}

std::unique_ptr<FrameSource> MarkerTestHost::open_video_file(const std::string&) {
  return std::make_unique<MemorySource>(frames);
}

std::unique_ptr<FrameSource> MarkerTestHost::open_camera() {
  // Stays false when the camera was asked for but could not open.
  camera_opened = camera_opens;
  return std::make_unique<CountingCamera>(camera_opens, camera_reads);
}

std::unique_ptr<FrameWriter> MarkerTestHost::create_writer(const WriterSettings& settings) {
  // Like a real writer, none is made without a frame size.
  return record_video(files, writers_created, settings, writers_open && settings.size.area() > 0);
}

int MarkerTestHost::wait_key(int delay_ms) {
  waits.push_back(delay_ms);
  if (delay_ms == 0) {
    const size_t prompt = prompts_++;
    // The default of -1 matches no prompt, so no stop comes.
    if (static_cast<int>(prompt) == stop_at_prompt) stopped_ = true;
    if (stopped_) return 27;
    return prompt < prompt_keys.size() ? prompt_keys[prompt] : -1;
  }
  // Counted from 0 even after a stop: a key stored under 1 answers the second timed wait.
  const int wait = adjust_waits_++;
  if (stopped_) return 27;
  const auto key = adjust_keys.find(wait);
  return key == adjust_keys.end() ? -1 : key->second;
}
