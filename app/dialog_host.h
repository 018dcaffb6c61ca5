// DialogHost: what the runs get from the dialog program. Image windows are
// OpenCV's (resizable, the picture scaled to the window, no toolbar); keys
// are those typed in them, case kept; compensated frames go to the dialog's
// picture area; console lines go to standard output, which is the console.
// Once the dialog has been asked to end (STOP, Escape, the close box), every
// key wait answers Escape, so the run ends cleanly before the dialog goes.
#pragma once

#include <set>
#include <string>

#include "io/run_host.h"

class CDialogEx;

// The open-file dialog's filter: every common video file first, then
// camcorder files, then all files.
constexpr const char* kVideoFileFilter =
    "Video files|*.mts;*.MTS;*.m2ts;*.M2TS;*.mp4;*.MP4;*.mov;*.MOV;*.mkv;*.MKV;*.avi;*.AVI;"
    "*.webm;*.WEBM;*.mpg;*.MPG;*.wmv;*.WMV|MTS Files (*.MTS)|*.MTS|All Files (*.*)|*.*||";

class DialogHost : public RunHost {
 public:
  explicit DialogHost(CDialogEx& dialog);

  std::optional<std::string> choose_video_file() override;
  std::unique_ptr<FrameSource> open_video_file(const std::string& path) override;
  std::unique_ptr<FrameSource> open_camera() override;
  std::unique_ptr<FrameWriter> create_writer(const WriterSettings& settings) override;
  bool save_image(const std::string& name, const cv::Mat& image) override;

  void create_window(const std::string& name) override;
  void show_image(const std::string& window, const cv::Mat& image) override;
  // delay_ms > 0: one wait of that length in the image windows. 0: short
  // waits until a key, a stop request, or no window of the run is visible.
  int wait_key(int delay_ms) override;
  bool stop_pending() override;

  void present(const cv::Mat& frame) override;

  std::ostream& out() override;
  std::ostream& err() override;

 private:
  bool any_window_visible() const;

  CDialogEx& dialog_;
  std::set<std::string> windows_;  // the image windows this run used
};
