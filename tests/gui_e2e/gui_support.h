// What the end-to-end tests of the dialog share: a temporary working folder,
// where the dialog's controls are, the state of a written video file, the
// start of the program's windows, the file dialog, and the console's text.
#pragma once

#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tests/gui_e2e/x_session.h"
#include "tests/support/temp_dir.h"

// Where the template puts a control, in pixels of the dialog's client area.
cv::Rect control_rect(int dialog_id, int control_index);
cv::Point centre(const cv::Rect& r);

// Template 102, in template order.
enum MainControl { kPicture = 0, kOpenCamera, kStop, kOpenVideo, kGrabCut, kMarkerDeshake };

// Keeps the screenshots when TAVRIN_E2E_SHOTS names a directory.
std::string shot_path(const std::string& name);

struct VideoState {
  int frames_read = 0;
  double frames_in_header = -1;
};
VideoState video_state(const std::string& path);

// Waits until both files of a run are closed: readable, with the same frame
// count, matching what their headers say, and no longer growing. The count,
// or -1 on a timeout.
int wait_for_closed_outputs(const TempDir& dir, double timeout_s);

struct Started {
  std::string dialog, console;
};
// The dialog and the console once they show; the console is moved below the
// dialog, out of its way.
Started wait_for_dialog(const XSession& x);

// Waits until the frames of the windows have not changed for two seconds
// (the window manager and the program have settled them); the frames, or
// empty on a timeout.
std::vector<cv::Rect> settled_frames(const XSession& x, const std::vector<std::string>& windows,
                                     double timeout_s = kStateTimeoutS);

// The window menu's X window once it shows, or "" on a timeout.
std::string window_menu(const XSession& x, const std::string& dialog,
                        double timeout_s = kStateTimeoutS);
bool window_menu_gone(const XSession& x, const std::string& dialog,
                      double timeout_s = kStateTimeoutS);

// Runs the command on the display and returns the id of the window named
// `name` (exactly) that a menu or popup of the program maps from then on,
// however briefly it shows; "" when none came within the time.
std::string window_shown_by(const XSession& x, const std::string& name, const std::string& command,
                            double timeout_s = kStateTimeoutS);

// Types the path into the open-file dialog "Open..." (moved out of the way
// first) and confirms it; false when no such dialog came or it stayed.
bool choose_in_file_dialog(const XSession& x, const std::string& path);

// What the console window shows, copied through the clipboard; "" when no
// copy came within the time (an empty console copies nothing).
std::string console_text(const XSession& x, const std::string& console, double timeout_s = 60);
// Polls the console until it shows `text`; false on a timeout.
bool wait_for_console(const XSession& x, const std::string& console, const std::string& text,
                      double timeout_s);
// Polls a file until it holds `text`; false on a timeout.
bool wait_for_file_text(const std::filesystem::path& path, const std::string& text,
                        double timeout_s);

// Polls a file until it holds at least `bytes`; false on a timeout.
// The console's closing line of a run whose files went into dir.
std::string closing_line(const std::filesystem::path& dir);

bool wait_for_file_size(const std::filesystem::path& path, uintmax_t bytes, double timeout_s);

// Polls the condition until it holds; false on a timeout.
bool eventually(const std::function<bool()>& condition, double timeout_s = kStateTimeoutS);

size_t count_of(const std::string& text, const std::string& part);

// True for a frame that is all black, as the codec leaves it.
bool black(const cv::Mat& frame);
