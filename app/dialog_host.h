// DialogHost: what the runs get from the dialog program. Image windows are
// OpenCV's (resizable, the picture scaled to the window, no toolbar);
// compensated frames go to the dialog's picture area; console lines go to
// standard output, which is the console. Sources decode ahead on a thread of
// their own and each file is encoded on its own thread, as in tavrin-cli,
// also where the thread budget leaves no room for them.
#pragma once

#include <set>
#include <string>

#include "protocol/run_step.h"
#include "session/host/whole_host.h"

class CDialogEx;

// The open-file dialog's filter: every common video file first, then
// camcorder files, then all files.
constexpr const char* kVideoFileFilter =
    "Video files|*.mts;*.MTS;*.m2ts;*.M2TS;*.mp4;*.MP4;*.mov;*.MOV;*.mkv;*.MKV;*.avi;*.AVI;"
    "*.webm;*.WEBM;*.mpg;*.MPG;*.wmv;*.WMV|MTS Files (*.MTS)|*.MTS|All Files (*.*)|*.*||";

class DialogHost : public WholeHost {
 public:
  explicit DialogHost(CDialogEx& dialog) : dialog_(dialog) {}

  std::optional<std::string> choose_video_file(const std::string& title) override;
  // The file TAVRIN_CAMERA names, when a file stands in for the camera.
  std::optional<std::string> camera_file() const override;
  std::string why_files_cannot_hold(const WriterSettings& settings) const override;
  bool save_image(const std::string& name, const cv::Mat& image) override;

  void create_window(const std::string& name) override;
  void show_image(const std::string& window, const cv::Mat& image) override;
  void present(const cv::Mat& frame) override;
  // Shrinks the picture to the area's size, off the GUI thread.
  cv::Mat prepare_picture(const cv::Mat& picture) override;

  std::ostream& out() override;
  std::ostream& err() override;
  // A message box owned by the dialog, not modal: the dialog stays usable.
  void alert(const std::string& message) override;
  // At the end of a run that could not read its video file and showed no
  // box yet: the same box, saying which file and why.
  void run_ended(RunEnd end);

  // True while one of the image windows this run used is on screen.
  bool any_window_visible() const;

 protected:
  std::unique_ptr<FrameSource> file_source(const std::string& path) override;
  std::unique_ptr<FrameSource> camera_source() override;
  std::unique_ptr<FrameWriter> file_writer(const WriterSettings& settings) override;
  IoOverlap io_overlap() const override { return IoOverlap::kAlways; }

 private:
  void show_message_box(const std::string& title, const std::string& text,
                        const std::string& detail);

  CDialogEx& dialog_;
  std::set<std::string> windows_;  // the image windows this run used
  // The video file this run opened, whether it opened, and what the source
  // knew of why not; whether a box has been shown.
  std::string video_path_;
  bool video_opened_ = false;
  SourceFailure video_failure_;
  bool alerted_ = false;
  // The picture area's size as the last present() found it (the dialog
  // keeps its size), and the buffer a prepared picture is shrunk into.
  cv::Size area_size_;
  cv::Mat prepared_;
};
