#include "app/dialog_host.h"

#include <iostream>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include "display/draw_frame.h"
#include "io/video_source.h"
#include "io/video_writer.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/image_window_keys.h"

namespace {
constexpr int kSliceMs = 30;  // one slice of a wait without limit
}

DialogHost::DialogHost(CDialogEx& dialog) : dialog_(dialog) {
  // Keys typed into image windows between runs belong to no run.
  ImageWindowKeys::instance().clear();
}

std::optional<std::string> DialogHost::choose_video_file() {
  CFileDialog file_dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                          kVideoFileFilter, nullptr, 0, TRUE);
  if (file_dialog.DoModal() != IDOK) return std::nullopt;
  return file_dialog.GetPathName();
}

std::unique_ptr<FrameSource> DialogHost::open_video_file(const std::string& path) {
  return open_video_file_source(path);
}

std::unique_ptr<FrameSource> DialogHost::open_camera() { return open_camera_source(); }

std::unique_ptr<FrameWriter> DialogHost::create_writer(const WriterSettings& settings) {
  return create_video_writer("", settings);
}

bool DialogHost::save_image(const std::string& name, const cv::Mat& image) {
  return cv::imwrite(name, image);
}

void DialogHost::create_window(const std::string& name) {
  ImageWindowKeys::instance();  // the key filter is in place before any key
  cv::namedWindow(name, cv::WINDOW_NORMAL | cv::WINDOW_GUI_NORMAL);
  windows_.insert(name);
}

void DialogHost::show_image(const std::string& window, const cv::Mat& image) {
  if (!windows_.count(window)) create_window(window);
  cv::imshow(window, image);
}

bool DialogHost::stop_pending() { return dialog_.end_requested() || !dialog_.IsWindow(); }

bool DialogHost::any_window_visible() const {
  for (const std::string& name : windows_)
    if (cv::getWindowProperty(name, cv::WND_PROP_VISIBLE) > 0) return true;
  return false;
}

int DialogHost::wait_key(int delay_ms) {
  ImageWindowKeys& keys = ImageWindowKeys::instance();
  if (delay_ms > 0) {
    if (!stop_pending()) cv::waitKey(delay_ms);
    return stop_pending() ? 27 : keys.take();
  }
  for (;;) {
    if (stop_pending()) return 27;
    const int key = keys.take();
    if (key > 0) return key;
    if (!any_window_visible()) return -1;
    cv::waitKey(kSliceMs);
  }
}

void DialogHost::present(const cv::Mat& frame) {
  if (dialog_.IsWindow()) DrawFrameToPicture(&dialog_, frame);
}

std::ostream& DialogHost::out() { return std::cout; }
std::ostream& DialogHost::err() { return std::cerr; }
