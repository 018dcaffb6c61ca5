// A RunHost for the marker run that lives in memory: frames come from a list
// (each read hands out a copy, as a capture does), writers and windows record
// what they are given, the answers to the key waits are scripted, and the
// console is a string.
#pragma once

#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "io/run_host.h"
#include "tests/support/memory_io.h"

class MarkerTestHost : public RunHost {
 public:
  std::optional<std::string> chosen = std::string("clip.avi");
  std::vector<cv::Mat> frames;
  bool camera_opens = true;
  bool writers_open = true;
  std::vector<int> prompt_keys;    // answers to the waits without limit, in turn; -1 after
  std::map<int, int> adjust_keys;  // answer to the n-th 10 ms wait (0 = first)
  int stop_at_prompt = -1;         // the wait without limit during which STOP comes

  std::vector<std::string> windows;
  std::vector<std::string> writers_created;
  std::map<std::string, RecordedVideo> files;
  std::vector<std::pair<std::string, cv::Mat>> shown;
  std::map<std::string, cv::Mat> images;
  std::vector<int> waits;  // the delay of every key wait, in turn
  int camera_reads = 0;
  bool camera_opened = false;

  std::string console() const { return out_.str(); }
  std::string errors() const { return err_.str(); }
  std::vector<std::string> shown_windows() const;

  std::optional<std::string> choose_video_file() override { return chosen; }
  std::unique_ptr<FrameSource> open_video_file(const std::string& path) override;
  std::unique_ptr<FrameSource> open_camera() override;
  std::unique_ptr<FrameWriter> create_writer(const WriterSettings& settings) override;
  bool save_image(const std::string& name, const cv::Mat& image) override {
    images[name] = image.clone();
    return true;
  }
  void create_window(const std::string& name) override { windows.push_back(name); }
  void show_image(const std::string& window, const cv::Mat& image) override {
    shown.emplace_back(window, image.clone());
  }
  int wait_key(int delay_ms) override;
  bool stop_pending() override { return stopped_; }
  void present(const cv::Mat&) override { ++presented_; }
  std::ostream& out() override { return out_; }
  std::ostream& err() override { return err_; }

  int presented() const { return presented_; }

 private:
  std::ostringstream out_, err_;
  size_t prompts_ = 0;
  int adjust_waits_ = 0;
  bool stopped_ = false;
  int presented_ = 0;
};
