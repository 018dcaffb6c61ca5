#include "tests/gui_e2e/gui_support.h"

#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <opencv2/videoio.hpp>
#include <sstream>

#include "platform/dialog_units.h"
#include "platform/resources.h"
#include "res/resource.h"

namespace fs = std::filesystem;

namespace {

bool before(std::chrono::steady_clock::time_point end) {
  return std::chrono::steady_clock::now() < end;
}

// The steady clock keeps a change of the system time from stretching or cutting a wait. The cast
// is needed because fractional seconds don't convert implicitly to the clock's whole ticks.
std::chrono::steady_clock::time_point deadline(double timeout_s) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(timeout_s));
}

}  // namespace

cv::Rect control_rect(int dialog_id, int control_index) {
  // QApplication keeps referring to argc and argv for as long as it lives, so they are static like
  // the application itself, which the first call creates and later calls reuse.
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // The program run by hand has no display of its own to measure on.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    register_tavrin_resources();
    return new QApplication(argc, argv);  // offscreen: for the font metrics only
  }();
  (void)app;
  const DialogTemplate* t = find_dialog_template(dialog_id);
  // The index counts from 0 in template order; at() throws for one past the end.
  const DialogControl& c = t->controls.at(static_cast<size_t>(control_index));
  const QRect r = dialog_rect_to_pixels(
      QRect(c.x, c.y, c.cx, c.cy), dialog_base_units(dialog_font(t->font_face, t->font_points)));
  return {r.x(), r.y(), r.width(), r.height()};
}

// Halves are cut to whole pixels: x 10 with width 75 gives 10 + 37 = 47.
cv::Point centre(const cv::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

std::string shot_path(const std::string& name) {
  const char* dir = std::getenv("TAVRIN_E2E_SHOTS");
  return dir && *dir ? std::string(dir) + "/" + name : std::string();
}

// A file that is absent or won't open keeps the defaults, 0 frames read and -1 in the header,
// which can't match each other. Frames are counted by decoding them, independently of the header.
VideoState video_state(const std::string& path) {
  VideoState state;
  if (!fs::exists(path)) return state;
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  if (!capture.isOpened()) return state;
  state.frames_in_header = capture.get(cv::CAP_PROP_FRAME_COUNT);
  cv::Mat frame;
  while (capture.read(frame) && !frame.empty()) ++state.frames_read;
  return state;
}

// A count must match in all four places on two polls: 40 is first stored in last, and returned
// when a later poll finds 40 again. timeout_s counts the pauses between polls, not the decoding.
int wait_for_closed_outputs(const TempDir& dir, double timeout_s) {
  int last = -1;
  for (double waited = 0; waited < timeout_s; waited += 0.5) {
    const VideoState original = video_state(dir / "original.avi");
    const VideoState adjusted = video_state(dir / "adjusted.avi");
    const int n = original.frames_read;
    if (n > 0 && n == adjusted.frames_read && original.frames_in_header == n &&
        adjusted.frames_in_header == n) {
      if (n == last) return n;
      last = n;
    }
    sleep_s(0.5);
  }
  return -1;
}

Started wait_for_dialog(const XSession& x) {
  Started s;
  s.dialog = x.find_window("^Tavrin$");
  s.console = x.find_window("^Tavrin console$");
  if (s.dialog.empty() || s.console.empty()) return s;
  // The program places the console itself once it is shown; moved before
  // that, it would go back. So the move is made again until it holds.
  for (const auto end = deadline(kStateTimeoutS); before(end);) {
    x.move_window(s.console, 0, 560);
    const cv::Rect moved = x.window_rect(s.console);
    // Settling takes at least two seconds, which gives the program time to put the console back;
    // the position is compared only after that.
    if (!settled_frames(x, {s.dialog, s.console}).empty() && x.window_rect(s.console) == moved)
      break;
  }
  return s;
}

std::vector<cv::Rect> settled_frames(const XSession& x, const std::vector<std::string>& windows,
                                     double timeout_s) {
  std::vector<cv::Rect> last;
  auto unchanged_since = std::chrono::steady_clock::now();
  for (const auto end = deadline(timeout_s); before(end); sleep_s(0.25)) {
    std::vector<cv::Rect> now;
    for (const std::string& w : windows) now.push_back(x.window_frame(w));
    // last starts empty, so the first pass starts the two-second clock, and any later change
    // restarts it.
    if (now != last) {
      last = now;
      unchanged_since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - unchanged_since >= std::chrono::seconds(2)) {
      return now;
    }
  }
  return {};
}

// The window menu is the program's window whose name is the program's own,
// "tavrin" (xdotool's name search is blind to case and finds the dialog
// "Tavrin" only).
std::string window_menu(const XSession& x, const std::string& dialog, double timeout_s) {
  const auto end = deadline(timeout_s);
  // The body runs before the time is checked, so a timeout of 0 still looks once; window_menu_gone
  // relies on that.
  do {
    std::istringstream ids(x.run("xdotool search --onlyvisible --class '^tavrin$' 2>/dev/null"));
    for (std::string id; ids >> id;)
      if (id != dialog && x.run("xdotool getwindowname " + id) == "tavrin\n") return id;
    sleep_s(0.1);
  } while (before(end));
  return "";
}

std::string window_shown_by(const XSession& x, const std::string& name, const std::string& command,
                            double timeout_s) {
  std::istringstream id(x.run(shell_quote(build_path("tests/gui_e2e/map-watch")) + " " +
                              std::to_string(timeout_s) + " " + shell_quote(name) + " " +
                              shell_quote(command)));
  std::string window;
  id >> window;
  return window;
}

bool window_menu_gone(const XSession& x, const std::string& dialog, double timeout_s) {
  for (const auto end = deadline(timeout_s); before(end); sleep_s(0.1))
    if (window_menu(x, dialog, 0).empty()) return true;
  return false;
}

bool choose_in_file_dialog(const XSession& x, const std::string& path) {
  // "Open", or a title that says what the file is for ("Open a video ...").
  const std::string file_dialog = x.find_window("^Open( .*)?$");
  if (file_dialog.empty()) return false;
  x.move_window(file_dialog, 1000, 500);
  x.run("xdotool windowfocus --sync " + file_dialog + " type --delay 5 " + shell_quote(path));
  // Return pressed and released as on a keyboard: sent to the file dialog's
  // window alone, its release can be lost with that window, and the key
  // then repeats into the window that opens next (a message box).
  x.key(file_dialog, "Return");
  return x.window_gone("^Open( .*)?$");
}

std::string console_text(const XSession& x, const std::string& console, double timeout_s) {
  // The helper reads the copy these keys make, however late the program
  // handles them; an empty console copies nothing and gives "".
  const std::string copy =
      "xdotool windowfocus --sync " + console + " key --clearmodifiers ctrl+a ctrl+c";
  // The key command is quoted as a whole because the helper takes it as one argument and runs it
  // in a shell itself.
  return x.run(shell_quote(build_path("tests/gui_e2e/clipboard-text")) + " " +
               std::to_string(timeout_s) + " " + shell_quote(copy));
}

bool wait_for_console(const XSession& x, const std::string& console, const std::string& text,
                      double timeout_s) {
  // Each copy gets at most 10 seconds, so one that never comes leaves time for another try.
  for (const auto end = deadline(timeout_s); before(end); sleep_s(0.2))
    if (console_text(x, console, 10).find(text) != std::string::npos) return true;
  return false;
}

bool wait_for_file_text(const fs::path& path, const std::string& text, double timeout_s) {
  for (const auto end = deadline(timeout_s); before(end); sleep_s(0.1)) {
    // The file is reopened and read whole each time, so text written in several pieces is still
    // found.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (content.str().find(text) != std::string::npos) return true;
  }
  return false;
}

std::string closing_line(const fs::path& dir) {
  return "original.avi and adjusted.avi are in " + dir.string() + "\n";
}

bool wait_for_file_size(const fs::path& path, uintmax_t bytes, double timeout_s) {
  for (const auto end = deadline(timeout_s); before(end); sleep_s(0.05)) {
    std::error_code error;
    // On failure file_size returns the largest uintmax_t, which would pass the comparison; a file
    // not yet there is ruled out by the error check.
    if (fs::file_size(path, error) >= bytes && !error) return true;
  }
  return false;
}

bool eventually(const std::function<bool()>& condition, double timeout_s) {
  for (const auto end = deadline(timeout_s); before(end); sleep_s(0.1))
    if (condition()) return true;
  return false;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Moving on by one character counts overlapping matches: "aa" is found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool black(const cv::Mat& frame) {
  double max = 0;
  // With the channels laid out as one, a single bright channel value is enough: a maximum of 39 is
  // black, 40 is not.
  cv::minMaxLoc(frame.reshape(1), nullptr, &max);
  return max < 40;  // what the codec leaves of an all-black picture
}
