/*
 * Carries a run's requests out to OpenCV windows, the dialog's picture area, video files and
 * message boxes, and remembers enough between calls to answer later ones. Opening a file records
 * how it went, which run_ended() turns into a box if the run proves unreadable. Showing an image
 * records its window name for any_window_visible(). present() records the picture area's size,
 * which prepare_picture() then shrinks the following pictures to.
 */
#include "app/dialog_host.h"

#include <QMessageBox>
#include <QPointer>
#include <iostream>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include "display/draw_frame.h"
#include "io/avi_writer.h"
#include "io/file_problems.h"
#include "io/video_source.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/image_window_keys.h"

std::optional<std::string> DialogHost::choose_video_file(const std::string& title) {
  CFileDialog file_dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                          kVideoFileFilter, nullptr, 0, TRUE, title.c_str());
  if (file_dialog.DoModal() != IDOK) return std::nullopt;
  return file_dialog.GetPathName();
}

// The outcome is copied here because the source goes to the caller, and run_ended() has no other
// way to ask about it.
std::unique_ptr<FrameSource> DialogHost::file_source(const std::string& path) {
  std::unique_ptr<FrameSource> source = open_video_file_source(path);
  video_path_ = path;
  video_opened_ = source->is_opened();
  video_failure_ = source->open_failure();
  return source;
}

std::unique_ptr<FrameSource> DialogHost::camera_source() { return open_camera_source(); }

std::optional<std::string> DialogHost::camera_file() const { return named_camera_file(); }

std::unique_ptr<FrameWriter> DialogHost::file_writer(const WriterSettings& settings) {
  return create_avi_writer("", settings);
}

std::string DialogHost::why_files_cannot_hold(const WriterSettings& settings) const {
  return avi_settings_problem(settings);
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
  // Left to itself, imshow would make a window that fits the image and is missing from windows_,
  // so any_window_visible() would overlook it.
  if (!windows_.count(window)) create_window(window);
  cv::imshow(window, image);
}

bool DialogHost::any_window_visible() const {
  // A window that no longer exists can report -1, so only a value above 0 counts as visible.
  for (const std::string& name : windows_)
    if (cv::getWindowProperty(name, cv::WND_PROP_VISIBLE) > 0) return true;
  return false;
}

void DialogHost::present(const cv::Mat& frame) {
  if (!dialog_.IsWindow()) return;
  area_size_ = PictureAreaSize(&dialog_);
  DrawFrameToPicture(&dialog_, frame);
}

// Until present() has found a size, the picture passes through unshrunk.
cv::Mat DialogHost::prepare_picture(const cv::Mat& picture) {
  // A picture prepared at the area's size is drawn 1:1, as the shrunk frame
  // would be. The buffer is free again: the last present() is done with it.
  return area_size_.empty() ? picture : ShrinkForPicture(picture, area_size_, prepared_);
}

void DialogHost::alert(const std::string& message) {
  show_message_box("Tavrin - no camera", message, "");
}

void DialogHost::run_ended(RunEnd end) {
  // A camera run leaves video_path_ empty and so gets no box here.
  if (end != RunEnd::kUnreadable || video_path_.empty() || alerted_) return;
  // The reason in tavrin-cli's words: what the source knew, else what the
  // file itself shows (missing, a folder, empty, not a video).
  const std::string why =
      video_failure_.why.empty() ? why_unreadable(video_path_) : video_failure_.why;
  const std::string what =
      video_opened_ ? "no frame could be read from: " : "cannot open video file: ";
  show_message_box("Tavrin - cannot open the video", what + video_path_, why);
}

void DialogHost::show_message_box(const std::string& title, const std::string& text,
                                  const std::string& detail) {
  QWidget* owner = dialog_.IsWindow() ? dialog_.widget() : nullptr;
  if (!owner) return;
  // Set only once a box is sure to appear; without an owner the early return leaves it false.
  alerted_ = true;
  // One box at a time: a second run that cannot start brings it up again.
  static QPointer<QMessageBox> box;
  // The box deletes itself when closed and the QPointer then turns null, so the next message
  // builds a new one; while it is still open, only its texts change.
  if (!box) {
    box = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok, owner);
    box->setObjectName(QStringLiteral("tavrin_alert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
  }
  box->setWindowTitle(QString::fromStdString(title));
  box->setText(QString::fromStdString(text));
  box->setInformativeText(QString::fromStdString(detail));
  box->show();
  box->raise();
}

std::ostream& DialogHost::out() { return std::cout; }
std::ostream& DialogHost::err() { return std::cerr; }
