// A RunHost that lives in memory, for driving every kind of run in tests the
// way the dialog and tavrin-cli drive them: frames come from a list (each
// read hands out a copy, as a capture does), writers record what they are
// given, windows, the picture area and saved images are recorded, the
// console is a string, and the keys at the waits are scripted.
#pragma once

#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "io/video_source.h"
#include "session/host/whole_host.h"
#include "session/pipeline.h"
#include "session/run_plan.h"
#include "tests/support/memory_io.h"

class ScriptedHost : public WholeHost {
 public:
  // What the "file dialog" answers, and what the source holds. In a camera
  // run the camera gives the frames; in the marker run it gives black
  // frames that feed nothing.
  std::optional<std::string> chosen = std::string("clip.avi");
  std::vector<cv::Mat> frames;
  bool source_opens = true;
  bool camera_opens = true;
  bool writers_open = true;
  // The key typed in the n-th 10 ms wait (0 = first; in a stabilization run
  // that is the wait after the n-th presented frame).
  std::map<int, int> keys;
  std::vector<int> prompt_keys;  // the keys at the prompts, in turn; none after
  int stop_at_prompt = -1;       // the prompt during which STOP comes
  // The session steps ahead at every 10 ms wait, as the dialog's file run
  // does.
  bool step_ahead = false;
  // The sources read ahead and the writers encode on threads of their own,
  // as the dialog's do; in step with the run otherwise.
  bool overlaps_io = false;
  // What names the camera, as TAVRIN_CAMERA does (empty: camera 0), and
  // the folder the outputs are said to go to (empty: the current one). The
  // frames still come from `frames` and the files stay in memory: these
  // only say which files on disk the run reads and writes.
  std::string camera_name;
  std::string output_dir;

  std::vector<std::string> windows;
  std::vector<std::string> writers_created;  // in creation order
  std::map<std::string, RecordedVideo> files;
  std::vector<std::pair<std::string, cv::Mat>> shown;
  std::vector<cv::Mat> presented;
  std::map<std::string, cv::Mat> images;
  std::vector<int> waits;  // the length of every wait in ms, 0 for a prompt
  bool camera_opened = false;
  int camera_reads = 0;

  std::string console() const { return out_.str(); }
  std::string errors() const { return err_.str(); }
  const RecordedVideo& file(const std::string& name) const { return files.at(name); }
  std::vector<std::string> shown_windows() const;

  // Runs a session of this kind, or of this plan, through the host, in a
  // plain loop.
  RunEnd run(RunKind kind);
  RunEnd run(const RunPlan& plan, std::vector<FrameObserver*> observers = {});
  // The command that ends a wait of this kind, as scripted.
  RunCommand answer(KeyWait wait);

  std::optional<std::string> choose_video_file(const std::string& title) override {
    file_dialog_titles.push_back(title);
    return chosen;
  }
  std::vector<std::string> file_dialog_titles;
  std::unique_ptr<FrameSource> file_source(const std::string& path) override;
  std::unique_ptr<FrameSource> camera_source() override;
  std::optional<std::string> camera_file() const override { return camera_file_of(camera_name); }
  std::string output_path(const std::string& name) const override {
    return output_dir.empty() ? name : output_dir + "/" + name;
  }
  std::unique_ptr<FrameWriter> file_writer(const WriterSettings& settings) override;
  IoOverlap io_overlap() const override {
    return overlaps_io ? IoOverlap::kAlways : IoOverlap::kNever;
  }
  bool save_image(const std::string& name, const cv::Mat& image) override {
    images[name] = image.clone();
    return true;
  }
  void create_window(const std::string& name) override { windows.push_back(name); }
  void show_image(const std::string& window, const cv::Mat& image) override {
    shown.emplace_back(window, image.clone());
  }
  void present(const cv::Mat& frame) override { presented.push_back(frame.clone()); }
  std::ostream& out() override { return out_; }
  std::ostream& err() override { return err_; }
  void alert(const std::string& message) override { alerts.push_back(message); }
  std::vector<std::string> alerts;

 private:
  std::ostringstream out_, err_;
  RunKind kind_ = RunKind::kFile;
  size_t prompts_ = 0;
  int frame_waits_ = 0;
  bool stopped_ = false;
};
