// A virtual X display for one test (Xvfb, 1600x1200x24, with a display
// number of its own choosing and its own authority file), the real
// "tavrin" started on it, and the xdotool and ImageMagick commands that drive
// and watch it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

// What display a session starts: its screen, its resolution, and whether
// a window manager (openbox) runs on it.
struct XOptions {
  std::string screen = "1600x1200x24";
  int dpi = 0;  // 0: Xvfb's own
  bool window_manager = false;
};

// How long a test waits for a state the program reaches (a window shown or
// gone, a file written, a line in the console, the program's end): generous,
// for a sanitizer build on a machine whose every core is busy. A state that
// comes does not make the test wait longer.
constexpr double kStateTimeoutS = 90;

class XSession {
 public:
  XSession();  // starts the display; ready() tells whether it came up
  explicit XSession(const XOptions& options);
  ~XSession();
  bool ready() const { return ready_; }

  // Runs a shell command on the display; its standard output.
  std::string run(const std::string& command) const;
  // The first visible window whose name matches the anchored regex, or "".
  std::string find_window(const std::string& name_regex, double timeout_s = kStateTimeoutS) const;
  bool window_gone(const std::string& name_regex, double timeout_s = kStateTimeoutS) const;
  // Window position on the screen (no window manager: the client's origin).
  cv::Point window_position(const std::string& window) const;
  // The window's client area on the screen (right with a window manager
  // too), and its frame: the client area
  // with the window manager's frame (_NET_FRAME_EXTENTS) around it.
  cv::Rect window_rect(const std::string& window) const;
  cv::Rect window_frame(const std::string& window) const;
  // The pointer's position on the screen.
  cv::Point pointer() const;
  // Moves the pointer to (x, y) in the window and clicks a mouse button.
  void click(const std::string& window, cv::Point at, int button = 1) const;
  void key(const std::string& window, const std::string& keys) const;
  void move_window(const std::string& window, int x, int y) const;
  // The whole screen, BGR.
  cv::Mat screenshot(const std::string& save_as = "") const;

  std::string display, xauthority;

 private:
  bool ready_ = false;
  pid_t xvfb_ = -1, openbox_ = -1;
  std::filesystem::path dir_;
};

// "tavrin" running on the session's display, in a working directory, with
// HOME and XDG_CONFIG_HOME there and standard output and error in files.
// TAVRIN_CAMERA is unset unless `env` sets it; `env` adds to the environment.
class Tavrin {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;
  Tavrin(const XSession& x, const std::filesystem::path& cwd, const Environment& env = {});
  ~Tavrin();  // kills it if it still runs
  // Waits for the program to end; its exit status, or -1 on a timeout.
  int wait(double timeout_s);
  bool running();
  // Sends it a signal.
  void send(int signal) const;
  // True when it was ended by a signal it did not handle (wait() then gives
  // 128 + the signal, as a shell does).
  bool killed() const { return killed_; }
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool killed_ = false;
  std::filesystem::path cwd_;
};

std::string build_path(const std::string& relative);
// The text as one word of a shell command, in single quotes.
std::string shell_quote(const std::string& s);
void sleep_s(double seconds);
