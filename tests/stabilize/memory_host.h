// A RunHost that lives in memory: frames come from a list, writers record
// what they are given, keys are scripted per presented frame, and the
// console is a string. Runs are driven through it exactly as the dialog and
// tavrin-cli drive them.
#pragma once

#include <map>
#include <sstream>
#include <vector>

#include "io/run_host.h"
#include "tests/support/memory_io.h"

class MemoryHost : public RunHost {
 public:
  // What the "file dialog" answers, and what the source holds.
  std::optional<std::string> chosen = std::string("clip.avi");
  std::vector<cv::Mat> frames;
  bool source_opens = true;
  bool writers_open = true;
  // Key typed after the presented frame with this index (0 = first).
  std::map<int, int> keys;

  std::vector<std::string> windows;
  std::vector<std::string> writers_created;  // in creation order
  std::map<std::string, RecordedVideo> files;
  std::vector<cv::Mat> shown, presented;
  std::map<std::string, cv::Mat> images;
  bool camera_opened = false;

  std::string console() const { return out_.str(); }
  std::string errors() const { return err_.str(); }
  const RecordedVideo& file(const std::string& name) const { return files.at(name); }

  std::optional<std::string> choose_video_file() override { return chosen; }
  std::unique_ptr<FrameSource> open_video_file(const std::string& path) override;
  std::unique_ptr<FrameSource> open_camera() override;
  std::unique_ptr<FrameWriter> create_writer(const WriterSettings& settings) override;
  bool save_image(const std::string& name, const cv::Mat& image) override {
    images[name] = image.clone();
    return true;
  }
  void create_window(const std::string& name) override { windows.push_back(name); }
  void show_image(const std::string&, const cv::Mat& image) override {
    shown.push_back(image.clone());
  }
  int wait_key(int) override {
    const auto key = keys.find(static_cast<int>(presented.size()) - 1);
    return key == keys.end() ? -1 : key->second;
  }
  void present(const cv::Mat& frame) override { presented.push_back(frame.clone()); }
  std::ostream& out() override { return out_; }
  std::ostream& err() override { return err_; }

 private:
  std::ostringstream out_, err_;
};
